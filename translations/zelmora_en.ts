<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="es">
<context>
    <name>TArchivoPasswords</name>
    <message>
        <source><byte value="xd"/>Las contraseñas de las cuentas nuevas están en %1: entréguelas a sus usuarios y borre el archivo.</source>
        <translation><byte value="xd"/>The passwords of the new accounts are in %1: hand them to their users and delete the file.</translation>
    </message>
    <message>
        <source>El archivo de contraseñas %1 ya existe: lo tiene otra ejecución de zelmora, empezada en el mismo segundo. Espere a que termine y vuelva a convertir; esta no creó ninguna cuenta.</source>
        <translation>The passwords file %1 exists already: another run of zelmora, started in the same second, holds it. Wait until it ends and convert again; this one created no account.</translation>
    </message>
    <message>
        <source>No es posible crear el archivo de contraseñas %1: %2</source>
        <translation>Cannot create the passwords file %1: %2</translation>
    </message>
    <message>
        <source>No es posible escribir el archivo de contraseñas %1: %2</source>
        <translation>Cannot write the passwords file %1: %2</translation>
    </message>
    <message>
        <source>No es posible corregir el archivo de contraseñas %1: %2</source>
        <translation>Cannot correct the passwords file %1: %2</translation>
    </message>
</context>
<context>
    <name>TCarpetaUsuario</name>
    <message>
        <source>Zelmora.ini: la configuración de la conversión de usuarios a Firebird 3.0.
Esta es la carpeta de trabajo de zelmora --user-folder (el menú del escritorio).
Guarda contraseñas: déjela legible solo por su usuario.

Lo único imprescindible es la contraseña de SYSDBA del servidor Firebird 3.0
([Firebird30] sysdba_password, abajo).

La base de datos de usuarios anterior (security2.fdb de 2.x o la de 1.5) se lee
directamente de su archivo, sin servidor: la ventana propone
/var/lib/firebird/2.5/system/security2.fdb cuando existe, y se puede escribir o
elegir otra con Examinar (sin ventana: --old RUTA). El servicio anterior debe
estar detenido mientras se lee. Solo con reader=server hace falta, en esta
carpeta, el servidor privado de Firebird 2.5:
  Firebird-2.5.8.27089-0.amd64/bin/fbserver-zun-migr2019.exe

Las bases de datos de /var/lib/firebird son del usuario firebird: ejecute la
herramienta como root o como miembro del grupo firebird.

Quite el &apos;;&apos; de cada línea que complete.</source>
        <extracomment>Each line becomes a comment line of Zelmora.ini (keep them under 80 characters). The file&apos;s own words (keys, values, options, paths) stay as they are.</extracomment>
        <translation>Zelmora.ini: the settings of the conversion of users to Firebird 3.0.
This is the working folder of zelmora --user-folder (the desktop menu).
It holds passwords: keep it readable by its user alone.

All that is required is the SYSDBA password of the Firebird 3.0 server
([Firebird30] sysdba_password, below).

The old user database (security2.fdb of 2.x, or that of 1.5) is read
straight from its file, with no server: the window proposes
/var/lib/firebird/2.5/system/security2.fdb when it exists, and another can be
typed or chosen with Browse (without a window: --old PATH). The old service
must be stopped while it is read. Only reader=server needs the private
Firebird 2.5 server in this folder:
  Firebird-2.5.8.27089-0.amd64/bin/fbserver-zun-migr2019.exe

The databases of /var/lib/firebird belong to the user firebird: run the
tool as root or as a member of the group firebird.

Remove the &apos;;&apos; of each line you fill in.</translation>
    </message>
    <message>
        <source>Cómo se leen las cuentas anteriores: file (del archivo, sin servidor), server
(con el servidor privado) o auto (con el servidor cuando está en esta carpeta).</source>
        <translation>How the old accounts are read: file (from the file, with no server), server
(through the private server) or auto (through the server when it is in this
folder).</translation>
    </message>
    <message>
        <source>Solo con el servidor privado: el puerto libre de 127.0.0.1 en el que atiende
(3050 si se deja vacío) y su contraseña de SYSDBA.</source>
        <translation>Only with the private server: the free port of 127.0.0.1 it listens on
(3050 when left empty) and its SYSDBA password.</translation>
    </message>
    <message>
        <source>Contraseña de SYSDBA del servidor Firebird 3.0 en ejecución.</source>
        <translation>SYSDBA password of the running Firebird 3.0 server.</translation>
    </message>
    <message>
        <source>Primera contraseña de cada cuenta nueva: name (su nombre), random (aleatoria,
escrita en Zelmora-passwords-FECHA-HORA.csv en esta carpeta) o keep (la de la
cuenta anterior, que entra por Legacy_Auth).</source>
        <translation>First password of each new account: name (its name), random (a random one,
written to Zelmora-passwords-DATE-TIME.csv in this folder) or keep (the old
account&apos;s own, which logs in through Legacy_Auth).</translation>
    </message>
    <message>
        <source>Gestor de usuarios de las cuentas nuevas: Srp o Legacy_UserManager (para los
programas con clientes Firebird 2.x; keep siempre lo usa).</source>
        <translation>User manager of the new accounts: Srp or Legacy_UserManager (for programs
with Firebird 2.x clients; keep always uses it).</translation>
    </message>
    <message>
        <source>Qué más lleva cada cuenta nueva: none (solo su nombre, lo de siempre) o keep
(también nombre, segundo nombre y apellido, comentario, uid, gid, grupo y el rol
de administrador, con el que la cuenta puede gestionar las demás).</source>
        <translation>What else each new account carries: none (its name alone, as always) or keep
(also first, middle and last name, comment, uid, gid, group and the
administrator role, with which the account can manage the others).</translation>
    </message>
    <message>
        <source>El firebird.conf del servidor Firebird 3.0, que se revisa antes de crear cuentas
de Legacy_UserManager.</source>
        <translation>The firebird.conf of the Firebird 3.0 server, which is checked before
accounts of Legacy_UserManager are created.</translation>
    </message>
    <message>
        <source>Se creó la carpeta de trabajo %1 con un archivo Zelmora.ini comentado.<byte value="xd"/>Antes de convertir, escriba en Zelmora.ini la contraseña de SYSDBA del servidor Firebird 3.0 ([Firebird30] sysdba_password). La base de datos de usuarios anterior se lee directamente de su archivo, con el servicio anterior detenido; el servidor privado de Firebird 2.5 solo hace falta con [Firebird25] reader=server.</source>
        <translation>The working folder %1 was created with a commented Zelmora.ini.<byte value="xd"/>Before converting, write the SYSDBA password of the Firebird 3.0 server in Zelmora.ini ([Firebird30] sysdba_password). The old user database is read straight from its file, with the old service stopped; the private Firebird 2.5 server is needed only with [Firebird25] reader=server.</translation>
    </message>
    <message>
        <source>No es posible crear la carpeta de trabajo %1.</source>
        <translation>Cannot create the working folder %1.</translation>
    </message>
    <message>
        <source>No es posible escribir %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>No es posible entrar en la carpeta de trabajo %1.</source>
        <translation>Cannot enter the working folder %1.</translation>
    </message>
</context>
<context>
    <name>TConversionUsuarios</name>
    <message>
        <source>No es posible encontrar la base de datos de usuarios<byte value="xd"/>de la versión anterior de Firebird o no es la correcta.</source>
        <translation>Cannot find the user database<byte value="xd"/>of the old version of Firebird, or it is not the right one.</translation>
    </message>
    <message>
        <source>No es posible encontrar la base de datos de usuarios<byte value="xd"/>Firebird 3.0 o no es la correcta.</source>
        <translation>Cannot find the user database<byte value="xd"/>of Firebird 3.0, or it is not the right one.</translation>
    </message>
    <message>
        <source><byte value="xd"/>El usuario actual no puede entrar en la carpeta %1: ejecute esta herramienta como root o como miembro del grupo %2.</source>
        <translation><byte value="xd"/>The current user cannot enter the folder %1: run this tool as root or as a member of the group %2.</translation>
    </message>
    <message>
        <source><byte value="xd"/>El usuario actual no puede entrar en la carpeta %1: ejecute esta herramienta como root o como el usuario %2.</source>
        <translation><byte value="xd"/>The current user cannot enter the folder %1: run this tool as root or as the user %2.</translation>
    </message>
    <message>
        <source><byte value="xd"/>El usuario actual no puede entrar en la carpeta %1: ejecute esta herramienta como root.</source>
        <translation><byte value="xd"/>The current user cannot enter the folder %1: run this tool as root.</translation>
    </message>
    <message>
        <source>La conversión de usuarios Firebird terminó correctamente.</source>
        <translation>The conversion of the Firebird users ended successfully.</translation>
    </message>
    <message>
        <source><byte value="xd"/>%1 es %2, no un archivo de base de datos.</source>
        <extracomment>%2 names what the path is instead, as the file reader names it (&quot;una tubería con nombre (FIFO)&quot;).</extracomment>
        <translation><byte value="xd"/>%1 is %2, not a database file.</translation>
    </message>
    <message>
        <source>No es posible leer el archivo de configuración de la herramienta de conversión de usuarios. ´Asegúrese que el archivo Zelmora.ini existe y no está dañado.<byte value="xd"/>Error: %1</source>
        <translation>Cannot read the configuration file of the user conversion tool. Make sure that the file Zelmora.ini exists and is not damaged.<byte value="xd"/>Error: %1</translation>
    </message>
    <message>
        <source>No es posible leer %1 de la configuración del servidor Firebird 3.0 ([Firebird30] firebird_conf de %3), así que no se comprobó que acepte los inicios de sesión de %2 (AuthServer = Srp, Legacy_Auth; WireCrypt distinto de Required). La conversión sigue.</source>
        <translation>Cannot read %1 of the configuration of the Firebird 3.0 server ([Firebird30] firebird_conf of %3), so it was not checked that the server accepts the logins of %2 (AuthServer = Srp, Legacy_Auth; WireCrypt other than Required). The conversion goes on.</translation>
    </message>
    <message>
        <source>Las cuentas nuevas van a %1, pero la configuración del servidor Firebird 3.0 no lo permite. No se creó ninguna cuenta.<byte value="xd"/>%2<byte value="xd"/>Después de cambiarlo, reinicie el servidor Firebird 3.0.</source>
        <extracomment>%2 is one line per setting to change, each after a line break.</extracomment>
        <translation>The new accounts go to %1, but the configuration of the Firebird 3.0 server does not allow it. No account was created.<byte value="xd"/>%2<byte value="xd"/>After changing it, restart the Firebird 3.0 server.</translation>
    </message>
    <message>
        <source>No es posible iniciar la conversión.<byte value="xd"/>La conversión requiere un servidor Firebird<byte value="xd"/>versión 3.0 o posterior ejecutándose.</source>
        <translation>Cannot start the conversion.<byte value="xd"/>The conversion needs a running Firebird<byte value="xd"/>server of version 3.0 or later.</translation>
    </message>
    <message>
        <source><byte value="xd"/>Error: %1</source>
        <translation><byte value="xd"/>Error: %1</translation>
    </message>
    <message>
        <source><byte value="xd"/>El servidor Firebird 3.0 no admite conexiones a esta base de datos por la red local: en su databases.conf, ponga RemoteAccess = true en la entrada de %1 y reinicie el servidor.</source>
        <translation><byte value="xd"/>The Firebird 3.0 server does not accept connections to this database over the local network: in its databases.conf, set RemoteAccess = true in the entry of %1 and restart the server.</translation>
    </message>
    <message>
        <source><byte value="xd"/>El servidor Firebird 3.0 rechazó la cuenta %1 con la contraseña de [Firebird30] sysdba_password de %2, que está vacía.</source>
        <translation><byte value="xd"/>The Firebird 3.0 server refused the account %1 with the password of [Firebird30] sysdba_password of %2, which is empty.</translation>
    </message>
    <message>
        <source><byte value="xd"/>El servidor Firebird 3.0 rechazó la cuenta %1 con la contraseña de [Firebird30] sysdba_password de %2.</source>
        <translation><byte value="xd"/>The Firebird 3.0 server refused the account %1 with the password of [Firebird30] sysdba_password of %2.</translation>
    </message>
    <message>
        <source>la creación se canceló antes de llegar a ella</source>
        <extracomment>The reason of an account in the report: the creation was cancelled before it came to that account.</extracomment>
        <translation>the creation was cancelled before it came to this account</translation>
    </message>
    <message numerus="yes">
        <source>Se canceló la creación de las cuentas en Firebird 3.0.<byte value="xd"/>Se crearon %1 de %n cuentas.</source>
        <extracomment>%n is the number of accounts the creation had to make, %1 how many of them it made.</extracomment>
        <translation>
            <numerusform>The creation of the accounts on Firebird 3.0 was cancelled.<byte value="xd"/>%1 of %n account was created.</numerusform>
            <numerusform>The creation of the accounts on Firebird 3.0 was cancelled.<byte value="xd"/>%1 of %n accounts were created.</numerusform>
        </translation>
    </message>
    <message>
        <source>se pidió terminar mientras el servidor confirmaba la cuenta, que pudo quedar creada: compruébelo</source>
        <translation>the program was asked to end while the server was committing the account, which may have been created: check it</translation>
    </message>
    <message>
        <source>se pidió terminar mientras el servidor confirmaba la cuenta, que pudo quedar creada: compruébelo (su contraseña está en el archivo de contraseñas)</source>
        <translation>the program was asked to end while the server was committing the account, which may have been created: check it (its password is in the passwords file)</translation>
    </message>
    <message>
        <source>la conversión se detuvo antes de llegar a ella</source>
        <translation>the conversion stopped before it came to this account</translation>
    </message>
    <message>
        <source><byte value="xd"/>La cuenta %1 no se creó y la conversión se detuvo en ella: %2</source>
        <translation><byte value="xd"/>The account %1 was not created and the conversion stopped at it: %2</translation>
    </message>
    <message>
        <source>No es posible leer las cuentas de la base de datos de seguridad de Firebird 3.0.<byte value="xd"/>Error: %1</source>
        <translation>Cannot read the accounts of the security database of Firebird 3.0.<byte value="xd"/>Error: %1</translation>
    </message>
    <message>
        <source>No es posible crear los usuarios en la base de datos de seguridad de Firebird 3.0.x</source>
        <translation>Cannot create the users in the security database of Firebird 3.0.x</translation>
    </message>
    <message>
        <source><byte value="xd"/>Atención: la cuenta SYSDBA de Legacy_UserManager tiene todavía la contraseña de fábrica (masterkey), que Legacy_Auth acepta. Cámbiela con:<byte value="xd"/>ALTER USER SYSDBA PASSWORD &apos;…&apos; USING PLUGIN Legacy_UserManager</source>
        <extracomment>The statement after the line break stays as it is: it is what the user runs.</extracomment>
        <translation><byte value="xd"/>Warning: the SYSDBA account of Legacy_UserManager still has the stock password (masterkey), which Legacy_Auth accepts. Change it with:<byte value="xd"/>ALTER USER SYSDBA PASSWORD &apos;…&apos; USING PLUGIN Legacy_UserManager</translation>
    </message>
    <message>
        <source>y 1 cuenta más que no se creó.</source>
        <translation>and 1 more account that was not created.</translation>
    </message>
    <message numerus="yes">
        <source>y %n cuentas más que no se crearon.</source>
        <translation>
            <numerusform>and %n more account that was not created.</numerusform>
            <numerusform>and %n more accounts that were not created.</numerusform>
        </translation>
    </message>
    <message>
        <source><byte value="xd"/>Cuentas no creadas:<byte value="xd"/></source>
        <translation><byte value="xd"/>Accounts not created:<byte value="xd"/></translation>
    </message>
</context>
<context>
    <name>TDetallesCuentas</name>
    <message>
        <source>nombres: %1</source>
        <translation>names: %1</translation>
    </message>
    <message>
        <source>administrador</source>
        <extracomment>The account has the administrator role (RDB$ADMIN).</extracomment>
        <translation>administrator</translation>
    </message>
    <message>
        <source>uid %1</source>
        <extracomment>The Unix user id.</extracomment>
        <translation>uid %1</translation>
    </message>
    <message>
        <source>gid %1</source>
        <extracomment>The Unix group id.</extracomment>
        <translation>gid %1</translation>
    </message>
    <message>
        <source>grupo %1</source>
        <extracomment>The Unix group name.</extracomment>
        <translation>group %1</translation>
    </message>
    <message>
        <source>comentario: %1</source>
        <translation>comment: %1</translation>
    </message>
</context>
<context>
    <name>TDetallesNinguno</name>
    <message>
        <source><byte value="xd"/>1 cuenta de la base anterior tiene datos que esta conversión no copia (nombres, comentario, uid, gid, grupo o el rol de administrador).</source>
        <translation><byte value="xd"/>1 account of the old database has details that this conversion does not copy (names, comment, uid, gid, group or the administrator role).</translation>
    </message>
    <message numerus="yes">
        <source><byte value="xd"/>%n cuentas de la base anterior tienen datos que esta conversión no copia (nombres, comentario, uid, gid, grupo o el rol de administrador).</source>
        <translation>
            <numerusform><byte value="xd"/>%n account of the old database has details that this conversion does not copy (names, comment, uid, gid, group or the administrator role).</numerusform>
            <numerusform><byte value="xd"/>%n accounts of the old database have details that this conversion does not copy (names, comment, uid, gid, group or the administrator role).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>y %n más</source>
        <extracomment>The accounts with the administrator role beyond those named.</extracomment>
        <translation>
            <numerusform>and %n more</numerusform>
            <numerusform>and %n more</numerusform>
        </translation>
    </message>
    <message>
        <source><byte value="xd"/>Tenían el rol de administrador, con el que gestionaban las cuentas: %1.</source>
        <translation><byte value="xd"/>These had the administrator role, with which they managed the accounts: %1.</translation>
    </message>
    <message>
        <source><byte value="xd"/>Para copiarlos, use --details keep ([Firebird30] details=keep en Zelmora.ini).</source>
        <translation><byte value="xd"/>To copy them, use --details keep ([Firebird30] details=keep in Zelmora.ini).</translation>
    </message>
</context>
<context>
    <name>TGestorCuentas</name>
    <message>
        <source>El primer nombre de %1 contiene un carácter nulo, que Firebird 3.0 no admite</source>
        <translation>The first name of %1 holds a NUL character, which Firebird 3.0 does not accept</translation>
    </message>
    <message>
        <source>El segundo nombre de %1 contiene un carácter nulo, que Firebird 3.0 no admite</source>
        <translation>The middle name of %1 holds a NUL character, which Firebird 3.0 does not accept</translation>
    </message>
    <message>
        <source>El apellido de %1 contiene un carácter nulo, que Firebird 3.0 no admite</source>
        <translation>The last name of %1 holds a NUL character, which Firebird 3.0 does not accept</translation>
    </message>
    <message>
        <source>El comentario de %1 contiene un carácter nulo, que Firebird 3.0 no admite</source>
        <translation>The comment of %1 holds a NUL character, which Firebird 3.0 does not accept</translation>
    </message>
    <message>
        <source>El grupo de %1 contiene un carácter nulo, que Firebird 3.0 no admite</source>
        <translation>The group of %1 holds a NUL character, which Firebird 3.0 does not accept</translation>
    </message>
</context>
<context>
    <name>TGestorLegacy</name>
    <message>
        <source>%1 no define %2 (Firebird 3.0 toma entonces %3): agregue la línea %4</source>
        <extracomment>%1 is firebird.conf&apos;s path, %2 a setting, %3 its default, %4 the line to add.</extracomment>
        <translation>%1 does not set %2 (Firebird 3.0 then takes %3): add the line %4</translation>
    </message>
    <message>
        <source>%1, línea %2: %3 = %4; cámbiela por %5</source>
        <extracomment>%1 is the file, %2 the line&apos;s number, %3 = %4 the line as it is, %5 the line to put in its place.</extracomment>
        <translation>%1, line %2: %3 = %4; change it to %5</translation>
    </message>
    <message>
        <source><byte value="xd"/>Las cuentas nuevas son de Legacy_UserManager y entran a través de Legacy_Auth: el firebird.conf del servidor Firebird 3.0 debe tener Legacy_Auth en AuthServer (AuthServer = Srp, Legacy_Auth) y WireCrypt no debe ser Required. De sus contraseñas solo cuentan los primeros 8 caracteres.</source>
        <translation><byte value="xd"/>The new accounts are Legacy_UserManager&apos;s and log in through Legacy_Auth: the firebird.conf of the Firebird 3.0 server must have Legacy_Auth in AuthServer (AuthServer = Srp, Legacy_Auth) and WireCrypt must not be Required. Only the first 8 characters of their passwords count.</translation>
    </message>
</context>
<context>
    <name>TGestorSrp</name>
    <message>
        <source>Srp no admite las contraseñas guardadas de una base de datos anterior</source>
        <translation>Srp does not take the stored passwords of an old database</translation>
    </message>
    <message>
        <source>el grupo %1 no se puede guardar tal cual en Srp (lleva un salto de línea, comillas dobles, llaves, $( o blancos en los extremos)</source>
        <translation>the group %1 cannot be kept as it is in Srp (it holds a line break, double quotes, braces, $( or blanks at its ends)</translation>
    </message>
</context>
<context>
    <name>TLecturaAnterior</name>
    <message>
        <source>No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).
<byte value="xd"/>Es posible que la base de datos esté en uso.
<byte value="xd"/>Verifique que el servicio de Firebird anterior (2.x ó 1.5) esté detenido.</source>
        <translation>Cannot read the user database of the old version of Firebird (2.x or 1.5).
<byte value="xd"/>The database may be in use.
<byte value="xd"/>Check that the old Firebird service (2.x or 1.5) is stopped.</translation>
    </message>
    <message>
        <source>No se pudo determinar el nombre de la tabla de usuarios.</source>
        <translation>Cannot tell the name of the table of users.</translation>
    </message>
</context>
<context>
    <name>TLecturaArchivo</name>
    <message>
        <source>No es posible leer el archivo de la base de datos de usuarios de la versión anterior de Firebird.<byte value="xd"/>Error: %1</source>
        <translation>Cannot read the file of the user database of the old version of Firebird.<byte value="xd"/>Error: %1</translation>
    </message>
    <message>
        <source><byte value="xd"/>El usuario actual no puede leer %1 (del usuario %2 y del grupo %3): ejecute esta herramienta como root o como miembro del grupo %3.</source>
        <translation><byte value="xd"/>The current user cannot read %1 (of the user %2 and the group %3): run this tool as root or as a member of the group %3.</translation>
    </message>
    <message>
        <source><byte value="xd"/>El usuario actual no puede leer %1 (del usuario %2 y del grupo %3): ejecute esta herramienta como root o como el usuario %2.</source>
        <translation><byte value="xd"/>The current user cannot read %1 (of the user %2 and the group %3): run this tool as root or as the user %2.</translation>
    </message>
    <message>
        <source><byte value="xd"/>El usuario actual no puede leer %1 (del usuario %2 y del grupo %3): ejecute esta herramienta como root.</source>
        <translation><byte value="xd"/>The current user cannot read %1 (of the user %2 and the group %3): run this tool as root.</translation>
    </message>
    <message>
        <source>%1 (proceso %2)</source>
        <extracomment>A process that has the file open: its program, and its process id.</extracomment>
        <translation>%1 (process %2)</translation>
    </message>
    <message>
        <source>
<byte value="xd"/>Tiene abierto el archivo %1: %2.</source>
        <translation>
<byte value="xd"/>The file %1 is open in %2.</translation>
    </message>
    <message>
        <source>No es posible saber si un servidor Firebird tiene abierto %1: corre uno de otro usuario cuyos archivos abiertos este usuario no puede ver. Si es el servicio anterior, deténgalo; la lectura sigue.</source>
        <translation>Cannot tell whether a Firebird server has %1 open: one of another user runs, whose open files this user cannot see. If it is the old service, stop it; the read goes on.</translation>
    </message>
    <message>
        <source>USERS no es una tabla y falta RDB$USERS, la tabla de cuentas de la que USERS es vista en Firebird 2.x</source>
        <translation>USERS is no table and RDB$USERS is missing, the table of accounts of which USERS is a view in Firebird 2.x</translation>
    </message>
    <message>
        <source>el nombre tiene un carácter nulo, que ningún servidor admite</source>
        <translation>the name holds a NUL character, which no server accepts</translation>
    </message>
    <message>
        <source>el nombre guardado no es un texto válido en su juego de caracteres (se muestra con sus bytes como \xNN)</source>
        <translation>the stored name is no valid text in its character set (it is shown with its bytes as \xNN)</translation>
    </message>
</context>
<context>
    <name>TLecturaServidor25</name>
    <message>
        <source>No es posible conectarse a la base de datos de seguridad de la versión anterior de Firebird.<byte value="xd"/>Error: %1</source>
        <translation>Cannot connect to the security database of the old version of Firebird.<byte value="xd"/>Error: %1</translation>
    </message>
    <message>
        <source>3050 (el de omisión, porque [Firebird25] puerto de %1 está vacío)</source>
        <extracomment>[Firebird25] puerto stays as it is: the section and key of Zelmora.ini.</extracomment>
        <translation>3050 (the default, as [Firebird25] puerto of %1 is empty)</translation>
    </message>
    <message>
        <source>%1 ([Firebird25] puerto de %2)</source>
        <translation>%1 ([Firebird25] puerto of %2)</translation>
    </message>
    <message>
        <source>No es posible leer la base de datos de usuarios de la versión anterior de Firebird (2.x ó 1.5).
<byte value="xd"/>Es necesario ejecutar esta herramienta con permisos de administrador.</source>
        <translation>Cannot read the user database of the old version of Firebird (2.x or 1.5).
<byte value="xd"/>This tool must be run with administrator rights.</translation>
    </message>
    <message>
        <source><byte value="xd"/>El servidor privado anterior rechazó la contraseña de administrador de %1 ([Firebird25] sysdba_password).</source>
        <translation><byte value="xd"/>The old private server refused the administrator password of %1 ([Firebird25] sysdba_password).</translation>
    </message>
    <message>
        <source>No se inicia el servidor privado de Firebird 2.5: otro usuario podría haberlo cambiado, porque otros usuarios además de %1 pueden modificar %2.</source>
        <translation>The private Firebird 2.5 server is not started: another user could have changed it, as users besides %1 can change %2.</translation>
    </message>
    <message>
        <source>No se inicia el servidor privado de Firebird 2.5: otro usuario podría haberlo cambiado, porque %1 pertenece al usuario %2.</source>
        <translation>The private Firebird 2.5 server is not started: another user could have changed it, as %1 belongs to the user %2.</translation>
    </message>
    <message>
        <source>El puerto %1 está en uso por un servidor privado de Firebird 2.5 que quedó de una ejecución anterior y es del usuario %2, así que esta herramienta no puede detenerlo: deténgalo como %2 o como root, o ejecute esta herramienta como root.</source>
        <translation>The port %1 is used by a private Firebird 2.5 server that a previous run left behind and that belongs to the user %2, so this tool cannot stop it: stop it as %2 or as root, or run this tool as root.</translation>
    </message>
    <message>
        <source>El puerto %1 ya está en uso por otro programa; el servidor privado de Firebird 2.5 no puede usarlo. Elija un puerto libre en [Firebird25] puerto y ponga el mismo en RemoteServicePort de %2.</source>
        <translation>The port %1 is used by another program already; the private Firebird 2.5 server cannot use it. Choose a free port in [Firebird25] puerto and put the same in RemoteServicePort of %2.</translation>
    </message>
    <message>
        <source>El servidor privado de Firebird 2.5 terminó o no empezó a atender en el puerto %1. Su propio puerto es RemoteServicePort de %2: debe ser el mismo.</source>
        <translation>The private Firebird 2.5 server ended or did not start listening on the port %1. Its own port is RemoteServicePort of %2: it must be the same.</translation>
    </message>
    <message numerus="yes">
        <source>El servidor privado de Firebird 2.5 acepta conexiones en el puerto %1 pero no respondió en %n segundos.</source>
        <translation>
            <numerusform>The private Firebird 2.5 server accepts connections on the port %1 but did not answer within %n second.</numerusform>
            <numerusform>The private Firebird 2.5 server accepts connections on the port %1 but did not answer within %n seconds.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TLineaComandos</name>
    <message>
        <source>es un enlace simbólico; el informe no se escribe a través de un enlace</source>
        <translation>is a symbolic link; the report is not written through a link</translation>
    </message>
    <message>
        <source>es del usuario %1; el informe no se escribe sobre un archivo de otro usuario</source>
        <translation>belongs to the user %1; the report is not written over another user&apos;s file</translation>
    </message>
    <message>
        <source>no es un archivo regular</source>
        <translation>is not a regular file</translation>
    </message>
    <message>
        <source>ya existe y no es un informe de zelmora (no empieza por la línea usuario,estado,motivo); no se reemplaza</source>
        <extracomment>usuario,estado,motivo stays as it is: the first words of the report&apos;s header.</extracomment>
        <translation>exists already and is no report of zelmora (it does not begin with the line usuario,estado,motivo); it is not replaced</translation>
    </message>
    <message>
        <source>Uso: zelmora [--user-folder] [--no-window [--old RUTA] [--new RUTA] [--dry-run]
                         [--report ARCHIVO [--report-mode 600|644]]
                         [--passwords name|random|keep]
                         [--usermanager Srp|Legacy_UserManager] [--details none|keep]
                         [--reader auto|server|file] [--json]]</source>
        <extracomment>The command line&apos;s syntax. The options and their words stay as they are; RUTA (a path) and ARCHIVO (a file) are placeholders. The continuation lines are aligned under the first option.</extracomment>
        <translation>Usage: zelmora [--user-folder] [--no-window [--old PATH] [--new PATH] [--dry-run]
                           [--report FILE [--report-mode 600|644]]
                           [--passwords name|random|keep]
                           [--usermanager Srp|Legacy_UserManager] [--details none|keep]
                           [--reader auto|server|file] [--json]]</translation>
    </message>
    <message>
        <source>Convierte las cuentas de un servidor Firebird 2.x o 1.5 en cuentas del servidor Firebird 3.0.
Sin opciones abre la ventana de conversión.</source>
        <translation>Converts the accounts of a Firebird 2.x or 1.5 server into accounts of the Firebird 3.0 server.
Without options it opens the conversion window.</translation>
    </message>
    <message>
        <source>Opciones:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>  --no-window        convierte sin ventana: los mensajes van a la consola</source>
        <extracomment>One option of --help: the option and its words stay as they are; its description starts in the 22nd column, as do its further lines (and those of every option after it).</extracomment>
        <translation>  --no-window        converts without a window: the messages go to the console</translation>
    </message>
    <message>
        <source>  --old RUTA         base de datos de usuarios anterior (security2.fdb o la de 1.5)</source>
        <translation>  --old PATH         the old user database (security2.fdb, or that of 1.5)</translation>
    </message>
    <message>
        <source>  --new RUTA         base de datos de usuarios de Firebird 3.0 (security3.fdb)
                     (sin --old o --new, las de las carpetas de instalación estándar)</source>
        <translation>  --new PATH         the user database of Firebird 3.0 (security3.fdb)
                     (without --old or --new, those of the standard installation folders)</translation>
    </message>
    <message>
        <source>  --dry-run          revisa y lee las cuentas anteriores, dice cuáles ya existen en
                     Firebird 3.0 y no crea ninguna</source>
        <translation>  --dry-run          checks and reads the old accounts, says which of them exist on
                     Firebird 3.0 already, and creates none</translation>
    </message>
    <message>
        <source>  --report ARCHIVO   escribe un informe CSV con una línea por cuenta (modo 0600, de
                     quien ejecuta; nunca sobre un archivo de otro usuario)</source>
        <translation>  --report FILE      writes a CSV report with one line per account (mode 0600, owned by
                     who runs it; never over another user&apos;s file)</translation>
    </message>
    <message>
        <source>  --report-mode 600|644
                     modo del informe: solo su dueño lo lee (600, la de siempre) o
                     todos (644)</source>
        <translation>  --report-mode 600|644
                     the report&apos;s mode: only its owner reads it (600, the default) or
                     everyone does (644)</translation>
    </message>
    <message>
        <source>  --passwords name|random|keep
                     primera contraseña de cada cuenta nueva: su nombre (name, la de
                     siempre) o una aleatoria de 20 letras y cifras (random), escrita
                     solo en Zelmora-passwords-FECHA-HORA.csv (modo 0600) en la carpeta
                     de trabajo; o la de la cuenta anterior (keep), que entra por
                     Legacy_Auth (solo cuentan 8 caracteres); gana a [Firebird30]
                     passwords de Zelmora.ini</source>
        <translation>  --passwords name|random|keep
                     the first password of each new account: its name (name, the
                     default) or a random one of 20 letters and digits (random), written
                     only to Zelmora-passwords-DATE-TIME.csv (mode 0600) in the working
                     folder; or the old account&apos;s own (keep), which logs in through
                     Legacy_Auth (only 8 characters count); wins over [Firebird30]
                     passwords of Zelmora.ini</translation>
    </message>
    <message>
        <source>  --usermanager Srp|Legacy_UserManager
                     gestor de usuarios de Firebird 3.0 que recibe las cuentas: Srp (el de
                     siempre) o Legacy_UserManager, cuyas cuentas entran por Legacy_Auth
                     como las de los clientes Firebird 2.x (keep siempre lo usa); antes
                     de crear nada se revisa el firebird.conf de [Firebird30] firebird_conf;
                     gana a [Firebird30] usermanager de Zelmora.ini</source>
        <translation>  --usermanager Srp|Legacy_UserManager
                     the user manager of Firebird 3.0 that gets the accounts: Srp (the
                     default) or Legacy_UserManager, whose accounts log in through
                     Legacy_Auth as those of Firebird 2.x clients do (keep always uses
                     it); before anything is created, the firebird.conf of [Firebird30]
                     firebird_conf is checked; wins over [Firebird30] usermanager of
                     Zelmora.ini</translation>
    </message>
    <message>
        <source>  --details none|keep
                     qué más lleva cada cuenta nueva: solo su nombre (none, la de siempre)
                     o también sus datos anteriores (keep): nombre, segundo nombre y
                     apellido, comentario, uid, gid, grupo y el rol de administrador, con
                     el que la cuenta gestiona las demás; gana a [Firebird30] details de
                     Zelmora.ini</source>
        <translation>  --details none|keep
                     what else each new account carries: its name alone (none, the
                     default) or also its old details (keep): first, middle and last
                     name, comment, uid, gid, group and the administrator role, with
                     which the account manages the others; wins over [Firebird30]
                     details of Zelmora.ini</translation>
    </message>
    <message>
        <source>  --reader auto|server|file
                     cómo se leen las cuentas anteriores: con el servidor privado
                     anterior (server), directamente del archivo de la base anterior,
                     sin servidor (file), o con el servidor cuando su distribución está
                     en la carpeta de trabajo y del archivo si no (auto, la de siempre);
                     para leer el archivo, el servicio anterior debe estar detenido;
                     gana a [Firebird25] reader de Zelmora.ini</source>
        <translation>  --reader auto|server|file
                     how the old accounts are read: through the old private server
                     (server), straight from the file of the old database, with no
                     server (file), or through the server when its distribution is in
                     the working folder and from the file otherwise (auto, the default);
                     to read the file, the old service must be stopped; wins over
                     [Firebird25] reader of Zelmora.ini</translation>
    </message>
    <message>
        <source>  --json             al terminar, en lugar del resumen (y de la lista de --dry-run),
                     escribe en la salida estándar un solo objeto JSON con el estado de
                     salida, las opciones, las rutas, las cuentas y sus estados y los
                     mensajes; todos los mensajes van a la salida de error</source>
        <translation>  --json             when it ends, instead of the summary (and of the --dry-run listing),
                     writes a single JSON object to standard output with the exit
                     status, the choices, the paths, the accounts and their states and
                     the messages; every message goes to standard error</translation>
    </message>
    <message>
        <source>  --user-folder      trabaja en la carpeta del usuario ~/.local/share/zelmora (o
                     $XDG_DATA_HOME/zelmora), la del menú del escritorio; la primera vez
                     la crea con un Zelmora.ini comentado</source>
        <translation>  --user-folder      works in the user&apos;s folder ~/.local/share/zelmora (or
                     $XDG_DATA_HOME/zelmora), that of the desktop menu; the first time it
                     makes it with a commented Zelmora.ini</translation>
    </message>
    <message>
        <source>  -h, --help         muestra esta ayuda</source>
        <translation>  -h, --help         shows this help</translation>
    </message>
    <message>
        <source>  -v, --version      muestra la versión</source>
        <translation>  -v, --version      shows the version</translation>
    </message>
    <message>
        <source>Zelmora.ini, en la carpeta de trabajo (la actual, o la del usuario con --user-folder), da
el puerto del servidor privado anterior, las contraseñas de administrador y la forma de la
primera contraseña ([Firebird30] passwords).</source>
        <translation>Zelmora.ini, in the working folder (the current one, or the user&apos;s with --user-folder),
gives the old private server&apos;s port, the administrators&apos; passwords and the way of the
first password ([Firebird30] passwords).</translation>
    </message>
    <message>
        <source>Estado de salida: 0 la conversión terminó correctamente; 1 un paso falló; 2 la línea de
órdenes no es válida; 3 algunas cuentas no se crearon.</source>
        <extracomment>The exit statuses stay as they are (0, 1, 2, 3): programs read them.</extracomment>
        <translation>Exit status: 0 the conversion ended successfully; 1 a step failed; 2 the command line
cannot be used; 3 some accounts were not created.</translation>
    </message>
    <message>
        <source>Para convertir las cuentas sin ventana, ejecute:
  zelmora --no-window [--old RUTA] [--new RUTA] [--dry-run] [--report ARCHIVO]
Más información: zelmora --help</source>
        <extracomment>RUTA (a path) and ARCHIVO (a file) are placeholders; the options stay as they are.</extracomment>
        <translation>To convert the accounts without a window, run:
  zelmora --no-window [--old PATH] [--new PATH] [--dry-run] [--report FILE]
More information: zelmora --help</translation>
    </message>
    <message>
        <source>zelmora: no hay una pantalla disponible (DISPLAY y WAYLAND_DISPLAY no están definidas), así que la ventana no puede abrirse.</source>
        <translation>zelmora: there is no display (DISPLAY and WAYLAND_DISPLAY are not set), so the window cannot be opened.</translation>
    </message>
    <message>
        <source>zelmora: no es posible abrir la pantalla (%1), así que la ventana no puede abrirse.</source>
        <extracomment>%1 names the settings that chose the display (&quot;DISPLAY=:1&quot;).</extracomment>
        <translation>zelmora: cannot open the display (%1), so the window cannot be opened.</translation>
    </message>
    <message>
        <source>zelmora: %1
Más información: zelmora --help</source>
        <extracomment>%1 is why the command line cannot be used.</extracomment>
        <translation>zelmora: %1
More information: zelmora --help</translation>
    </message>
    <message>
        <source>Argumento no reconocido: %1</source>
        <translation>Unknown argument: %1</translation>
    </message>
    <message>
        <source>La opción --%1 se dio más de una vez.</source>
        <translation>The option --%1 was given more than once.</translation>
    </message>
    <message>
        <source>La opción --%1 necesita un valor.</source>
        <translation>The option --%1 needs a value.</translation>
    </message>
    <message>
        <source>La opción --report-mode admite 600 o 644, no «%1».</source>
        <translation>The option --report-mode takes 600 or 644, not &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>La opción --report-mode solo vale junto con --report.</source>
        <translation>The option --report-mode counts only with --report.</translation>
    </message>
    <message>
        <source>Las opciones --old, --new, --dry-run, --report, --passwords, --usermanager, --reader, --details y --json solo valen junto con --no-window.</source>
        <translation>The options --old, --new, --dry-run, --report, --passwords, --usermanager, --reader, --details and --json count only with --no-window.</translation>
    </message>
    <message>
        <source>es la base de datos de usuarios anterior</source>
        <translation>is the old user database</translation>
    </message>
    <message>
        <source>es la base de datos de usuarios de Firebird 3.0</source>
        <translation>is the user database of Firebird 3.0</translation>
    </message>
    <message>
        <source>es el archivo de configuración %1</source>
        <translation>is the configuration file %1</translation>
    </message>
    <message>
        <source>no se escribe el informe %1: %2</source>
        <extracomment>%2 says why, as &quot;es un enlace simbólico; ...&quot;.</extracomment>
        <translation>the report %1 is not written: %2</translation>
    </message>
    <message>
        <source>no es posible escribir el informe %1: %2</source>
        <translation>cannot write the report %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>Creando las cuentas en Firebird 3.0… %1 de %n</source>
        <extracomment>The progress line: %1 accounts made of %n.</extracomment>
        <translation>
            <numerusform>Creating the accounts on Firebird 3.0… %1 of %n</numerusform>
            <numerusform>Creating the accounts on Firebird 3.0… %1 of %n</numerusform>
        </translation>
    </message>
    <message>
        <source>Error desconocido.</source>
        <translation>Unknown error.</translation>
    </message>
    <message>
        <source>la conversión se interrumpió antes de empezar.</source>
        <translation>the conversion was called off before it began.</translation>
    </message>
    <message numerus="yes">
        <source>, %n sin contraseña</source>
        <translation>
            <numerusform>, %n without a password</numerusform>
            <numerusform>, %n without a password</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n que no pueden crearse</source>
        <extracomment>A part of the preview&apos;s line: the accounts no server can create.</extracomment>
        <translation>
            <numerusform>, %n that cannot be created</numerusform>
            <numerusform>, %n that cannot be created</numerusform>
        </translation>
    </message>
    <message>
        <source>Vista previa: %1, %2%3%4; no se creó ninguna.</source>
        <extracomment>The preview&apos;s line: %1 the accounts to create (&quot;%n cuentas por crear&quot;), %2 those that exist (&quot;%n ya existen&quot;), %3 and %4 the parts that follow them when there are such accounts.</extracomment>
        <translation>Preview: %1, %2%3%4; none was created.</translation>
    </message>
    <message numerus="yes">
        <source>%n cuentas por crear</source>
        <translation>
            <numerusform>%n account to create</numerusform>
            <numerusform>%n accounts to create</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n ya existen</source>
        <translation>
            <numerusform>%n exists already</numerusform>
            <numerusform>%n exist already</numerusform>
        </translation>
    </message>
    <message>
        <source>Cuentas: %1, %2, %3.</source>
        <extracomment>The summary line: %1 the accounts created (&quot;%n creadas&quot;), %2 those that existed (&quot;%n ya existían&quot;), %3 those not created (&quot;%n no creadas&quot;).</extracomment>
        <translation>Accounts: %1, %2, %3.</translation>
    </message>
    <message numerus="yes">
        <source>%n creadas</source>
        <translation>
            <numerusform>%n created</numerusform>
            <numerusform>%n created</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n ya existían</source>
        <translation>
            <numerusform>%n existed already</numerusform>
            <numerusform>%n existed already</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n no creadas</source>
        <translation>
            <numerusform>%n not created</numerusform>
            <numerusform>%n not created</numerusform>
        </translation>
    </message>
    <message>
        <source>zelmora: error desconocido.</source>
        <translation>zelmora: unknown error.</translation>
    </message>
    <message>
        <source>zelmora: la conversión se interrumpió sin esperar al paso en curso, que no respondía; las cuentas ya creadas en Firebird 3.0 quedan creadas y no se escribió el informe.</source>
        <translation>zelmora: the conversion was broken off without waiting for the step in hand, which did not answer; the accounts created on Firebird 3.0 already stay created and the report was not written.</translation>
    </message>
</context>
<context>
    <name>TOpcion</name>
    <message>
        <source>%1 o %2</source>
        <extracomment>The last two of a list of words: &quot;name, random o keep&quot;.</extracomment>
        <translation>%1 or %2</translation>
    </message>
    <message>
        <source>%1 en [%2]</source>
        <extracomment>A key of Zelmora.ini in its section: &quot;passwords en [Firebird30]&quot;.</extracomment>
        <translation>%1 in [%2]</translation>
    </message>
    <message>
        <source>La opción %1 admite %2, no «%3».</source>
        <extracomment>%1 is the option (&quot;--passwords&quot;), %2 its words (&quot;name, random o keep&quot;), %3 the value given.</extracomment>
        <translation>The option %1 takes %2, not &apos;%3&apos;.</translation>
    </message>
    <message>
        <source>El valor de %1 admite %2, no «%3».</source>
        <extracomment>%1 is the key in its section (&quot;passwords en [Firebird30]&quot;), %2 its words, %3 the value Zelmora.ini gives.</extracomment>
        <translation>The value of %1 takes %2, not &apos;%3&apos;.</translation>
    </message>
</context>
<context>
    <name>TPasswordConservada</name>
    <message>
        <source>sin contraseña en la base anterior</source>
        <translation>no password in the old database</translation>
    </message>
    <message>
        <source><byte value="xd"/>Las cuentas nuevas entran con sus contraseñas anteriores a través de Legacy_Auth: el firebird.conf del servidor Firebird 3.0 debe tener Legacy_Auth en AuthServer (AuthServer = Srp, Legacy_Auth) y WireCrypt no debe ser Required. De esas contraseñas solo cuentan los primeros 8 caracteres.</source>
        <translation><byte value="xd"/>The new accounts log in with their old passwords through Legacy_Auth: the firebird.conf of the Firebird 3.0 server must have Legacy_Auth in AuthServer (AuthServer = Srp, Legacy_Auth) and WireCrypt must not be Required. Only the first 8 characters of those passwords count.</translation>
    </message>
</context>
<context>
    <name>TPlanConversion</name>
    <message>
        <source>Las opciones --passwords keep y --usermanager Srp no van juntas: las contraseñas anteriores solo sirven en Legacy_UserManager. Quite --usermanager Srp o elija --passwords name o --passwords random.</source>
        <translation>The options --passwords keep and --usermanager Srp do not go together: the old passwords serve only in Legacy_UserManager. Remove --usermanager Srp or choose --passwords name or --passwords random.</translation>
    </message>
    <message>
        <source>Las contraseñas anteriores (passwords=keep) solo sirven en Legacy_UserManager, pero usermanager es Srp: quite usermanager=Srp (o --usermanager Srp) o elija passwords=name o passwords=random.</source>
        <translation>The old passwords (passwords=keep) serve only in Legacy_UserManager, but usermanager is Srp: remove usermanager=Srp (or --usermanager Srp) or choose passwords=name or passwords=random.</translation>
    </message>
    <message>
        <source>El valor de puerto en [Firebird25] es «%1»; debe ser un número de puerto de 1 a 65535 o el nombre de un servicio TCP del sistema.</source>
        <extracomment>puerto stays as it is: the key of Zelmora.ini.</extracomment>
        <translation>The value of puerto in [Firebird25] is &apos;%1&apos;; it must be a port number from 1 to 65535 or the name of a TCP service of the system.</translation>
    </message>
</context>
<context>
    <name>TPlatform</name>
    <message>
        <source>Error</source>
        <extracomment>The caption of an error box.</extracomment>
        <translation>Error</translation>
    </message>
    <message>
        <source>Aviso</source>
        <extracomment>The caption of a warning box.</extracomment>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Información</source>
        <extracomment>The caption of an information box.</extracomment>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>TZelmoraForm</name>
    <message>
        <source>Convertir los usuarios a Firebird 3.0</source>
        <translation>Convert the users to Firebird 3.0</translation>
    </message>
    <message>
        <source>Esta herramienta convierte los usuarios del servidor Firebird de versiones anteriores a la versión 3.0 que requiere Corvanta 2019.</source>
        <extracomment>Two lines at most in the window: 354 pixels of Tahoma 11 px each.</extracomment>
        <translation>This tool converts the users of the Firebird server of versions before 3.0 to the version 3.0 that Corvanta 2019 requires.</translation>
    </message>
    <message>
        <source>&amp;Convertir</source>
        <extracomment>A button of 75 pixels; &amp; marks the access key, which must differ from the window&apos;s others.</extracomment>
        <translation>&amp;Convert</translation>
    </message>
    <message>
        <source>Cancelar</source>
        <extracomment>A button of 75 pixels.</extracomment>
        <translation>Cancel</translation>
    </message>
    <message>
        <source> Ubicación de las bases de datos de usuarios </source>
        <extracomment>The title of the group of the two paths; a blank on each side.</extracomment>
        <translation> Location of the user databases </translation>
    </message>
    <message>
        <source>&amp;Firebird 2.x ó Firebird 1.5:</source>
        <extracomment>A label of 126 pixels; &amp; marks the access key.</extracomment>
        <translation>&amp;Firebird 2.x or 1.5:</translation>
    </message>
    <message>
        <source>&amp;Examinar</source>
        <extracomment>A button of 75 pixels that opens a file dialog; &amp; marks the access key.</extracomment>
        <translation>B&amp;rowse…</translation>
    </message>
    <message>
        <source>Fire&amp;bird 3.0:</source>
        <extracomment>A label of 59 pixels; &amp; marks the access key.</extracomment>
        <translation>Fire&amp;bird 3.0:</translation>
    </message>
    <message>
        <source>E&amp;xaminar</source>
        <extracomment>The second browse button: the same word with another access key.</extracomment>
        <translation>Br&amp;owse…</translation>
    </message>
    <message>
        <source>Firebird database|*.fdb</source>
        <extracomment>The file dialogs&apos; filter: a description, then after | the pattern, which stays as it is.</extracomment>
        <translation>Firebird database|*.fdb</translation>
    </message>
    <message>
        <source>Base de datos Security2.fdb ó Security.fdb (Firebird v2.x ó Firebird v1.5)</source>
        <translation>Database security2.fdb or security.fdb (Firebird v2.x or Firebird v1.5)</translation>
    </message>
    <message>
        <source>Base de datos Security3.fdb (Firebird v3.0)</source>
        <translation>Database security3.fdb (Firebird v3.0)</translation>
    </message>
    <message>
        <source>Error desconocido.</source>
        <translation>Unknown error.</translation>
    </message>
    <message>
        <source>Creando las cuentas en Firebird 3.0…</source>
        <translation>Creating the accounts on Firebird 3.0…</translation>
    </message>
    <message>
        <source>%v de %m</source>
        <extracomment>The progress bar: %v accounts made of %m; both stay as they are.</extracomment>
        <translation>%v of %m</translation>
    </message>
</context>
<context>
    <name>ibcvalues</name>
    <message>
        <source>Error en %1, el campo %2 es un BLOB binario y el carácter U+%3 no cabe en un byte.</source>
        <extracomment>%1 is the method (a class and a member), %2 the name, %3 the character&apos;s code in hexadecimal.</extracomment>
        <translation>Error in %1, the field %2 is a binary BLOB and the character U+%3 does not fit in a byte.</translation>
    </message>
    <message>
        <source>Error en %1, el parámetro %2 es un BLOB binario y el carácter U+%3 no cabe en un byte.</source>
        <translation>Error in %1, the parameter %2 is a binary BLOB and the character U+%3 does not fit in a byte.</translation>
    </message>
</context>
<context>
    <name>ods</name>
    <message>
        <source>un blob apunta a la página %1 de datos de la relación %2, que no la tiene</source>
        <translation>a blob points to data page %1 of relation %2, which does not have it</translation>
    </message>
    <message>
        <source>el blob de la línea %1 no existe</source>
        <translation>the blob of line %1 does not exist</translation>
    </message>
    <message numerus="yes">
        <source>el blob de la línea %1 mide %n bytes</source>
        <translation>
            <numerusform>the blob of line %1 is %n byte long</numerusform>
            <numerusform>the blob of line %1 is %n bytes long</numerusform>
        </translation>
    </message>
    <message>
        <source>la línea %1 no es un blob</source>
        <translation>line %1 is not a blob</translation>
    </message>
    <message numerus="yes">
        <source>el blob de la línea %1 dice tener %2 bytes, más que el archivo</source>
        <extracomment>The plural form follows %2, the number of bytes.</extracomment>
        <translation>
            <numerusform>the blob of line %1 claims %2 byte, more than the file</numerusform>
            <numerusform>the blob of line %1 claims %2 bytes, more than the file</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>el blob de la página %1, línea %2, tiene más datos de los %3 bytes que declara</source>
        <extracomment>The plural form follows %3, the number of bytes.</extracomment>
        <translation>
            <numerusform>the blob of page %1, line %2, holds more data than the %3 byte it declares</numerusform>
            <numerusform>the blob of page %1, line %2, holds more data than the %3 bytes it declares</numerusform>
        </translation>
    </message>
    <message>
        <source>la página %1 aparece dos veces en el blob de la línea %2</source>
        <translation>page %1 appears twice in the blob of line %2</translation>
    </message>
    <message numerus="yes">
        <source>página de blob con %n bytes</source>
        <translation>
            <numerusform>blob page of %n byte</numerusform>
            <numerusform>blob page of %n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>se esperaba una página de punteros de blob</source>
        <translation>a blob pointer page was expected</translation>
    </message>
    <message>
        <source>blob de nivel %1 en la línea %2</source>
        <translation>blob of level %1 on line %2</translation>
    </message>
    <message numerus="yes">
        <source>el blob de la línea %1 declara %2 bytes y tiene %3</source>
        <extracomment>The plural form follows %2, the number of bytes declared.</extracomment>
        <translation>
            <numerusform>the blob of line %1 declares %2 byte and has %3</numerusform>
            <numerusform>the blob of line %1 declares %2 bytes and has %3</numerusform>
        </translation>
    </message>
    <message>
        <source>segmento cortado en el blob de la línea %1</source>
        <translation>segment cut short in the blob of line %1</translation>
    </message>
    <message numerus="yes">
        <source>los segmentos del blob de la línea %1 no suman los %2 bytes que declara</source>
        <extracomment>The plural form follows %2, the number of bytes.</extracomment>
        <translation>
            <numerusform>the segments of the blob of line %1 do not add up to the %2 byte it declares</numerusform>
            <numerusform>the segments of the blob of line %1 do not add up to the %2 bytes it declares</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>de tipo %1 y %n bytes</source>
        <extracomment>What a value is: its data type&apos;s number and its length.</extracomment>
        <translation>
            <numerusform>of type %1 and %n byte</numerusform>
            <numerusform>of type %1 and %n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>el archivo es demasiado corto para una base de datos Firebird</source>
        <translation>the file is too short for a Firebird database</translation>
    </message>
    <message>
        <source>no es la página de cabecera de una base de datos Firebird</source>
        <translation>it is not the header page of a Firebird database</translation>
    </message>
    <message>
        <source>%1, escrito por Firebird 4 o posterior: no se puede leer</source>
        <translation>%1, written by Firebird 4 or later: cannot be read</translation>
    </message>
    <message>
        <source>%1: estructura desconocida, no se puede leer</source>
        <translation>%1: unknown structure, cannot be read</translation>
    </message>
    <message>
        <source>tamaño de página %1 no válido</source>
        <translation>page size %1 is not valid</translation>
    </message>
    <message>
        <source>el archivo está truncado</source>
        <translation>the file is truncated</translation>
    </message>
    <message>
        <source>la base de datos está cifrada</source>
        <translation>the database is encrypted</translation>
    </message>
    <message>
        <source>la transacción más antigua de interés (%1) es posterior a la última (%2)</source>
        <translation>the oldest interesting transaction (%1) is later than the last one (%2)</translation>
    </message>
    <message>
        <source>la cadena de páginas de punteros tiene un ciclo</source>
        <translation>the chain of pointer pages has a cycle</translation>
    </message>
    <message>
        <source>la fila de RDB$PAGES de la línea %1 está incompleta</source>
        <translation>the row of RDB$PAGES on line %1 is incomplete</translation>
    </message>
    <message>
        <source>la fila de RDB$PAGES de la línea %1 da la página %2, relación %3, número %4</source>
        <translation>the row of RDB$PAGES on line %1 gives page %2, relation %3, number %4</translation>
    </message>
    <message>
        <source>RDB$PAGES da una página de inventario de la relación %1</source>
        <translation>RDB$PAGES gives an inventory page of relation %1</translation>
    </message>
    <message>
        <source>RDB$PAGES da dos páginas de punteros de número %1 a la relación %2</source>
        <translation>RDB$PAGES gives two pointer pages of number %1 to relation %2</translation>
    </message>
    <message>
        <source>falta la página de punteros %1 de la relación %2 (RDB$PAGES da la %3)</source>
        <translation>pointer page %1 of relation %2 is missing (RDB$PAGES gives number %3)</translation>
    </message>
    <message>
        <source>el campo %1 de la relación %2 es de un tipo %3 desconocido</source>
        <translation>field %1 of relation %2 is of an unknown type %3</translation>
    </message>
    <message>
        <source>no se encuentra ninguna relación en RDB$RELATIONS</source>
        <translation>no relation is found in RDB$RELATIONS</translation>
    </message>
    <message>
        <source>RDB$RELATIONS tiene una fila sin nombre o sin número de relación (%1, %2)</source>
        <translation>RDB$RELATIONS has a row without a name or without a relation number (%1, %2)</translation>
    </message>
    <message>
        <source>las relaciones %1 y %2 de RDB$RELATIONS tienen el mismo número %3</source>
        <translation>relations %1 and %2 of RDB$RELATIONS have the same number %3</translation>
    </message>
    <message>
        <source>RDB$RELATIONS tiene dos relaciones %1</source>
        <translation>RDB$RELATIONS has two relations %1</translation>
    </message>
    <message>
        <source>RDB$RELATION_FIELDS da campos de la relación %1, que RDB$RELATIONS no tiene</source>
        <translation>RDB$RELATION_FIELDS gives fields of relation %1, which RDB$RELATIONS does not have</translation>
    </message>
    <message>
        <source>un campo de la relación %1 en RDB$RELATION_FIELDS no tiene nombre o dominio</source>
        <translation>a field of relation %1 in RDB$RELATION_FIELDS has no name or domain</translation>
    </message>
    <message>
        <source>la relación %1 no tiene campos en RDB$RELATION_FIELDS</source>
        <translation>relation %1 has no fields in RDB$RELATION_FIELDS</translation>
    </message>
    <message>
        <source>RDB$FIELDS tiene dos dominios %1</source>
        <translation>RDB$FIELDS has two domains %1</translation>
    </message>
    <message>
        <source>falta en RDB$FIELDS el dominio %1 del campo %2 de la relación %3</source>
        <translation>domain %1 of field %2 of relation %3 is missing in RDB$FIELDS</translation>
    </message>
    <message>
        <source>los campos %1 y %2 de la relación %3 tienen el mismo número %4</source>
        <translation>fields %1 and %2 of relation %3 have the same number %4</translation>
    </message>
    <message>
        <source>la relación %1 tiene dos campos %2</source>
        <translation>relation %1 has two fields %2</translation>
    </message>
    <message>
        <source>el formato %1 de la relación %2 está cortado</source>
        <translation>format %1 of relation %2 is cut short</translation>
    </message>
    <message>
        <source>el formato %1 de la relación %2 da al valor por omisión del campo %3 el tipo %4 desconocido</source>
        <translation>format %1 of relation %2 gives the default value of field %3 the unknown type %4</translation>
    </message>
    <message numerus="yes">
        <source>el formato %1 de la relación %2 tiene %n bytes de más</source>
        <translation>
            <numerusform>format %1 of relation %2 has %n byte too many</numerusform>
            <numerusform>format %1 of relation %2 has %n bytes too many</numerusform>
        </translation>
    </message>
    <message>
        <source>el formato %1 de la relación %2 %3 (campo %4)</source>
        <translation>format %1 of relation %2 %3 (field %4)</translation>
    </message>
    <message>
        <source>da el tipo %1, que no existe</source>
        <translation>gives type %1, which does not exist</translation>
    </message>
    <message>
        <source>da un valor %1</source>
        <translation>gives a value %1</translation>
    </message>
    <message>
        <source>no da lugar en el registro a un campo que no es calculado</source>
        <translation>gives no room in the record to a field that is not computed</translation>
    </message>
    <message numerus="yes">
        <source>el formato %1 de la relación %2 da registros de %n bytes</source>
        <translation>
            <numerusform>format %1 of relation %2 gives records of %n byte</numerusform>
            <numerusform>format %1 of relation %2 gives records of %n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>pone un campo en el byte %1 y no en el %2</source>
        <translation>puts a field at byte %1 and not at %2</translation>
    </message>
    <message>
        <source>falta en RDB$FORMATS el formato actual %1 de la relación %2</source>
        <translation>the current format %1 of relation %2 is missing in RDB$FORMATS</translation>
    </message>
    <message>
        <source>el formato actual %1 de la relación %2 no tiene el campo %3</source>
        <translation>the current format %1 of relation %2 does not have field %3</translation>
    </message>
    <message>
        <source>el formato actual %1 de la relación %2 da al campo %3 un valor %4, y su dominio %5 es %6</source>
        <translation>the current format %1 of relation %2 gives field %3 a value %4, and its domain %5 is %6</translation>
    </message>
    <message>
        <source>el formato actual %1 de la relación %2 da al campo %3 la escala %4, y su dominio %5 la %6</source>
        <translation>the current format %1 of relation %2 gives field %3 the scale %4, and its domain %5 the scale %6</translation>
    </message>
    <message>
        <source>el formato actual %1 de la relación %2 da al campo %3 el juego de caracteres %4, y su dominio %5 el %6</source>
        <translation>the current format %1 of relation %2 gives field %3 the character set %4, and its domain %5 the character set %6</translation>
    </message>
    <message>
        <source>el formato actual %1 de la relación %2 tiene un campo %3 que la relación no tiene</source>
        <translation>the current format %1 of relation %2 has a field %3 that the relation does not have</translation>
    </message>
    <message>
        <source>una fila de RDB$FORMATS de la relación %1 no tiene número o descriptor</source>
        <translation>a row of RDB$FORMATS of relation %1 has no number or descriptor</translation>
    </message>
    <message>
        <source>RDB$FORMATS tiene dos formatos %1 de la relación %2</source>
        <translation>RDB$FORMATS has two formats %1 of relation %2</translation>
    </message>
    <message>
        <source>no existe la relación %1</source>
        <translation>relation %1 does not exist</translation>
    </message>
    <message>
        <source>la relación %1 (número %2) no tiene página de punteros en RDB$PAGES</source>
        <translation>relation %1 (number %2) has no pointer page in RDB$PAGES</translation>
    </message>
    <message>
        <source>falta el formato %1 de la relación %2</source>
        <translation>format %1 of relation %2 is missing</translation>
    </message>
    <message>
        <source>el campo %1 del registro de la línea %2: %3</source>
        <translation>field %1 of the record on line %2: %3</translation>
    </message>
    <message>
        <source>la relación %1 es de un tipo %2 desconocido</source>
        <translation>relation %1 is of an unknown type %2</translation>
    </message>
    <message>
        <source>la relación %1 no tiene el campo %2</source>
        <translation>relation %1 does not have field %2</translation>
    </message>
    <message numerus="yes">
        <source>el registro de la línea %1 mide %n bytes y su formato %2 da %3</source>
        <translation>
            <numerusform>the record on line %1 is %n byte long and its format %2 gives %3</numerusform>
            <numerusform>the record on line %1 is %n bytes long and its format %2 gives %3</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: página %2: %3</source>
        <translation>%1: page %2: %3</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>una carpeta</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>una tubería con nombre (FIFO)</source>
        <translation>a named pipe (FIFO)</translation>
    </message>
    <message>
        <source>un socket</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>un dispositivo de caracteres</source>
        <translation>a character device</translation>
    </message>
    <message>
        <source>un dispositivo de bloques</source>
        <translation>a block device</translation>
    </message>
    <message>
        <source>un archivo especial</source>
        <translation>a special file</translation>
    </message>
    <message>
        <source>no es un archivo normal sino %1: no se lee</source>
        <translation>it is not a regular file but %1: it is not read</translation>
    </message>
    <message>
        <source>no se puede abrir el archivo: %1</source>
        <translation>cannot open the file: %1</translation>
    </message>
    <message>
        <source>no se puede leer: %1</source>
        <translation>cannot read: %1</translation>
    </message>
    <message numerus="yes">
        <source>tiene más de %n bytes</source>
        <translation>
            <numerusform>it has more than %n byte</numerusform>
            <numerusform>it has more than %n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>lectura cancelada</source>
        <translation>read cancelled</translation>
    </message>
    <message>
        <source>la página está fuera del archivo (archivo truncado)</source>
        <translation>the page lies beyond the file (truncated file)</translation>
    </message>
    <message>
        <source>la cabecera no puede ser una página de datos</source>
        <translation>the header cannot be a data page</translation>
    </message>
    <message>
        <source>se esperaba una página de tipo %1 y es de tipo %2</source>
        <translation>a page of type %1 was expected and it is of type %2</translation>
    </message>
    <message>
        <source>la página está cifrada</source>
        <translation>the page is encrypted</translation>
    </message>
    <message>
        <source>la página de datos es de la relación %1 y no de la %2</source>
        <translation>the data page belongs to relation %1 and not to %2</translation>
    </message>
    <message numerus="yes">
        <source>la página de datos dice tener %n registros</source>
        <translation>
            <numerusform>the data page claims %n record</numerusform>
            <numerusform>the data page claims %n records</numerusform>
        </translation>
    </message>
    <message>
        <source>el registro %1 está fuera de la página</source>
        <translation>record %1 lies outside the page</translation>
    </message>
    <message numerus="yes">
        <source>el registro %1 mide %n bytes</source>
        <translation>
            <numerusform>record %1 is %n byte long</numerusform>
            <numerusform>record %1 is %n bytes long</numerusform>
        </translation>
    </message>
    <message>
        <source>las líneas %1 y %2 señalan el mismo registro</source>
        <translation>lines %1 and %2 point to the same record</translation>
    </message>
    <message>
        <source>los registros de las líneas %1 y %2 se solapan</source>
        <translation>the records of lines %1 and %2 overlap</translation>
    </message>
    <message numerus="yes">
        <source>la línea %1 no existe (la página tiene %n)</source>
        <extracomment>%n is the number of lines the page has.</extracomment>
        <translation>
            <numerusform>line %1 does not exist (the page has %n)</numerusform>
            <numerusform>line %1 does not exist (the page has %n)</numerusform>
        </translation>
    </message>
    <message>
        <source>registro cortado en la línea %1</source>
        <translation>record cut short on line %1</translation>
    </message>
    <message>
        <source>la página de punteros es de la relación %1 y no de la %2</source>
        <translation>the pointer page belongs to relation %1 and not to %2</translation>
    </message>
    <message>
        <source>la entrada %1 de la página de punteros está vacía</source>
        <translation>entry %1 of the pointer page is empty</translation>
    </message>
    <message>
        <source>la página de datos dice ser la %1 de su relación y su página de punteros la pone en el lugar %2</source>
        <translation>the data page claims to be number %1 of its relation and its pointer page puts it at place %2</translation>
    </message>
    <message>
        <source>la página de punteros dice ser la %1 de su relación y es la %2</source>
        <translation>the pointer page claims to be number %1 of its relation and it is number %2</translation>
    </message>
    <message numerus="yes">
        <source>la página de punteros tiene %n entradas</source>
        <translation>
            <numerusform>the pointer page has %n entry</numerusform>
            <numerusform>the pointer page has %n entries</numerusform>
        </translation>
    </message>
    <message>
        <source>la página de datos %1 aparece dos veces</source>
        <translation>data page %1 appears twice</translation>
    </message>
    <message>
        <source>el registro de la línea %1 está marcado como dañado</source>
        <translation>the record on line %1 is marked as damaged</translation>
    </message>
    <message>
        <source>la versión anterior de la línea %1 es de dos registros, o su cadena tiene un ciclo</source>
        <translation>the back version on line %1 belongs to two records, or its chain has a cycle</translation>
    </message>
    <message>
        <source>la versión de registro %1 no existe</source>
        <translation>record version %1 does not exist</translation>
    </message>
    <message>
        <source>la línea %1, versión anterior de un registro, no está marcada como tal</source>
        <translation>line %1, a back version of a record, is not marked as one</translation>
    </message>
    <message>
        <source>la línea %1 es un fragmento y no un registro</source>
        <translation>line %1 is a fragment and not a record</translation>
    </message>
    <message>
        <source>registro de diferencias cortado en la línea %1</source>
        <translation>difference record cut short on line %1</translation>
    </message>
    <message>
        <source>el registro de diferencias de la línea %1 va más allá del registro</source>
        <translation>the difference record on line %1 goes beyond the record</translation>
    </message>
    <message>
        <source>la cadena de versiones de un registro es demasiado larga</source>
        <translation>the chain of versions of a record is too long</translation>
    </message>
    <message>
        <source>el registro comprimido de la línea %1 está cortado</source>
        <translation>the compressed record on line %1 is cut short</translation>
    </message>
    <message numerus="yes">
        <source>registro de más de %n bytes</source>
        <translation>
            <numerusform>record of more than %n byte</numerusform>
            <numerusform>record of more than %n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>el fragmento de la línea %1 es de dos registros, o su cadena tiene un ciclo</source>
        <translation>the fragment on line %1 belongs to two records, or its chain has a cycle</translation>
    </message>
    <message>
        <source>el fragmento %1 no existe</source>
        <translation>fragment %1 does not exist</translation>
    </message>
    <message>
        <source>se esperaba un fragmento en la línea %1</source>
        <translation>a fragment was expected on line %1</translation>
    </message>
    <message>
        <source>RDB$PAGES da dos páginas de inventario de transacciones de número %1</source>
        <translation>RDB$PAGES gives two transaction inventory pages of number %1</translation>
    </message>
    <message>
        <source>no se encuentra el inventario de transacciones</source>
        <translation>the transaction inventory is not found</translation>
    </message>
    <message>
        <source>falta la página %1 del inventario de transacciones (RDB$PAGES da la %2)</source>
        <translation>page %1 of the transaction inventory is missing (RDB$PAGES gives number %2)</translation>
    </message>
    <message numerus="yes">
        <source>la última transacción (%1) está más allá del inventario de transacciones (%n páginas)</source>
        <translation>
            <numerusform>the last transaction (%1) lies beyond the transaction inventory (%n page)</numerusform>
            <numerusform>the last transaction (%1) lies beyond the transaction inventory (%n pages)</numerusform>
        </translation>
    </message>
    <message>
        <source>un registro es de la transacción %1, más allá del inventario de transacciones (hasta la %2)</source>
        <translation>a record belongs to transaction %1, beyond the transaction inventory (up to %2)</translation>
    </message>
    <message numerus="yes">
        <source>un valor de tipo %1 mide %n bytes y no %2</source>
        <translation>
            <numerusform>a value of type %1 is %n byte long and not %2</numerusform>
            <numerusform>a value of type %1 is %n bytes long and not %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>un VARCHAR de %n bytes</source>
        <translation>
            <numerusform>a VARCHAR of %n byte</numerusform>
            <numerusform>a VARCHAR of %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>un VARCHAR(%1) dice tener %n bytes</source>
        <translation>
            <numerusform>a VARCHAR(%1) claims %n byte</numerusform>
            <numerusform>a VARCHAR(%1) claims %n bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>tipo de dato %1 desconocido</source>
        <translation>unknown data type %1</translation>
    </message>
</context>
</TS>
