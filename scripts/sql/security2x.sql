-- Account table of a Firebird 2.x security database (security2.fdb): the
-- accounts live in RDB$USERS, and USERS is a view over it.
create table RDB$USERS (
  RDB$USER_NAME     varchar(128) character set unicode_fss not null,
  RDB$SYS_USER_NAME varchar(128) character set unicode_fss,
  RDB$GROUP_NAME    varchar(128) character set unicode_fss,
  RDB$UID           integer,
  RDB$GID           integer,
  RDB$PASSWD        varchar(64) character set octets,
  RDB$PRIVILEGE     integer,
  RDB$COMMENT       blob sub_type text character set unicode_fss,
  RDB$FIRST_NAME    varchar(32) character set unicode_fss default _unicode_fss '',
  RDB$MIDDLE_NAME   varchar(32) character set unicode_fss default _unicode_fss '',
  RDB$LAST_NAME     varchar(32) character set unicode_fss default _unicode_fss ''
);
create unique index RDB$USER_NAME_INDEX on RDB$USERS (RDB$USER_NAME);
create view USERS (USER_NAME, SYS_USER_NAME, GROUP_NAME, UID, GID, PASSWD, PRIVILEGE, COMMENT,
                   FIRST_NAME, MIDDLE_NAME, LAST_NAME) as
  select RDB$USER_NAME, RDB$SYS_USER_NAME, RDB$GROUP_NAME, RDB$UID, RDB$GID, RDB$PASSWD,
         RDB$PRIVILEGE, RDB$COMMENT, RDB$FIRST_NAME, RDB$MIDDLE_NAME, RDB$LAST_NAME
  from RDB$USERS;
commit;
