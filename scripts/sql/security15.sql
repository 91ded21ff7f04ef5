-- Account table of a Firebird 1.5 security database (security.fdb): the
-- accounts live in the table USERS.
create table USERS (
  USER_NAME     varchar(128) not null,
  SYS_USER_NAME varchar(128),
  GROUP_NAME    varchar(128),
  UID           integer,
  GID           integer,
  PASSWD        varchar(64),
  PRIVILEGE     integer,
  COMMENT       blob sub_type text,
  FIRST_NAME    varchar(32) default '',
  MIDDLE_NAME   varchar(32) default '',
  LAST_NAME     varchar(32) default ''
);
create unique index USER_NAME_INDEX on USERS (USER_NAME);
commit;
