<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="es">
<context>
    <name>TConversionUsuarios</name>
    <message numerus="yes">
        <source>Se canceló la creación de las cuentas en Firebird 3.0.<byte value="xd"/>Se crearon %1 de %n cuentas.</source>
        <extracomment>%n is the number of accounts the creation had to make, %1 how many of them it made.</extracomment>
        <translation>
            <numerusform>Se canceló la creación de las cuentas en Firebird 3.0.<byte value="xd"/>Se crearon %1 de %n cuentas.</numerusform>
            <numerusform>Se canceló la creación de las cuentas en Firebird 3.0.<byte value="xd"/>Se crearon %1 de %n cuentas.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>y %n cuentas más que no se crearon.</source>
        <translation>
            <numerusform>y %n cuentas más que no se crearon.</numerusform>
            <numerusform>y %n cuentas más que no se crearon.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TDetallesNinguno</name>
    <message numerus="yes">
        <source><byte value="xd"/>%n cuentas de la base anterior tienen datos que esta conversión no copia (nombres, comentario, uid, gid, grupo o el rol de administrador).</source>
        <translation>
            <numerusform><byte value="xd"/>%n cuentas de la base anterior tienen datos que esta conversión no copia (nombres, comentario, uid, gid, grupo o el rol de administrador).</numerusform>
            <numerusform><byte value="xd"/>%n cuentas de la base anterior tienen datos que esta conversión no copia (nombres, comentario, uid, gid, grupo o el rol de administrador).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>y %n más</source>
        <extracomment>The accounts with the administrator role beyond those named.</extracomment>
        <translation>
            <numerusform>y %n más</numerusform>
            <numerusform>y %n más</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TLecturaServidor25</name>
    <message numerus="yes">
        <source>El servidor privado de Firebird 2.5 acepta conexiones en el puerto %1 pero no respondió en %n segundos.</source>
        <translation>
            <numerusform>El servidor privado de Firebird 2.5 acepta conexiones en el puerto %1 pero no respondió en %n segundos.</numerusform>
            <numerusform>El servidor privado de Firebird 2.5 acepta conexiones en el puerto %1 pero no respondió en %n segundos.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TLineaComandos</name>
    <message numerus="yes">
        <source>Creando las cuentas en Firebird 3.0… %1 de %n</source>
        <extracomment>The progress line: %1 accounts made of %n.</extracomment>
        <translation>
            <numerusform>Creando las cuentas en Firebird 3.0… %1 de %n</numerusform>
            <numerusform>Creando las cuentas en Firebird 3.0… %1 de %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n sin contraseña</source>
        <translation>
            <numerusform>, %n sin contraseña</numerusform>
            <numerusform>, %n sin contraseña</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n que no pueden crearse</source>
        <extracomment>A part of the preview&apos;s line: the accounts no server can create.</extracomment>
        <translation>
            <numerusform>, %n que no pueden crearse</numerusform>
            <numerusform>, %n que no pueden crearse</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n cuentas por crear</source>
        <translation>
            <numerusform>%n cuentas por crear</numerusform>
            <numerusform>%n cuentas por crear</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n ya existen</source>
        <translation>
            <numerusform>%n ya existen</numerusform>
            <numerusform>%n ya existen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n creadas</source>
        <translation>
            <numerusform>%n creadas</numerusform>
            <numerusform>%n creadas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n ya existían</source>
        <translation>
            <numerusform>%n ya existían</numerusform>
            <numerusform>%n ya existían</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n no creadas</source>
        <translation>
            <numerusform>%n no creadas</numerusform>
            <numerusform>%n no creadas</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ods</name>
    <message numerus="yes">
        <source>el blob de la línea %1 mide %n bytes</source>
        <translation>
            <numerusform>el blob de la línea %1 mide %n bytes</numerusform>
            <numerusform>el blob de la línea %1 mide %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>el blob de la línea %1 dice tener %2 bytes, más que el archivo</source>
        <extracomment>The plural form follows %2, the number of bytes.</extracomment>
        <translation>
            <numerusform>el blob de la línea %1 dice tener %2 bytes, más que el archivo</numerusform>
            <numerusform>el blob de la línea %1 dice tener %2 bytes, más que el archivo</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>el blob de la página %1, línea %2, tiene más datos de los %3 bytes que declara</source>
        <extracomment>The plural form follows %3, the number of bytes.</extracomment>
        <translation>
            <numerusform>el blob de la página %1, línea %2, tiene más datos de los %3 bytes que declara</numerusform>
            <numerusform>el blob de la página %1, línea %2, tiene más datos de los %3 bytes que declara</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>página de blob con %n bytes</source>
        <translation>
            <numerusform>página de blob con %n bytes</numerusform>
            <numerusform>página de blob con %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>el blob de la línea %1 declara %2 bytes y tiene %3</source>
        <extracomment>The plural form follows %2, the number of bytes declared.</extracomment>
        <translation>
            <numerusform>el blob de la línea %1 declara %2 bytes y tiene %3</numerusform>
            <numerusform>el blob de la línea %1 declara %2 bytes y tiene %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>los segmentos del blob de la línea %1 no suman los %2 bytes que declara</source>
        <extracomment>The plural form follows %2, the number of bytes.</extracomment>
        <translation>
            <numerusform>los segmentos del blob de la línea %1 no suman los %2 bytes que declara</numerusform>
            <numerusform>los segmentos del blob de la línea %1 no suman los %2 bytes que declara</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>de tipo %1 y %n bytes</source>
        <extracomment>What a value is: its data type&apos;s number and its length.</extracomment>
        <translation>
            <numerusform>de tipo %1 y %n bytes</numerusform>
            <numerusform>de tipo %1 y %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>el formato %1 de la relación %2 tiene %n bytes de más</source>
        <translation>
            <numerusform>el formato %1 de la relación %2 tiene %n bytes de más</numerusform>
            <numerusform>el formato %1 de la relación %2 tiene %n bytes de más</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>el formato %1 de la relación %2 da registros de %n bytes</source>
        <translation>
            <numerusform>el formato %1 de la relación %2 da registros de %n bytes</numerusform>
            <numerusform>el formato %1 de la relación %2 da registros de %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>el registro de la línea %1 mide %n bytes y su formato %2 da %3</source>
        <translation>
            <numerusform>el registro de la línea %1 mide %n bytes y su formato %2 da %3</numerusform>
            <numerusform>el registro de la línea %1 mide %n bytes y su formato %2 da %3</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>tiene más de %n bytes</source>
        <translation>
            <numerusform>tiene más de %n bytes</numerusform>
            <numerusform>tiene más de %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>la página de datos dice tener %n registros</source>
        <translation>
            <numerusform>la página de datos dice tener %n registros</numerusform>
            <numerusform>la página de datos dice tener %n registros</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>el registro %1 mide %n bytes</source>
        <translation>
            <numerusform>el registro %1 mide %n bytes</numerusform>
            <numerusform>el registro %1 mide %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>la línea %1 no existe (la página tiene %n)</source>
        <extracomment>%n is the number of lines the page has.</extracomment>
        <translation>
            <numerusform>la línea %1 no existe (la página tiene %n)</numerusform>
            <numerusform>la línea %1 no existe (la página tiene %n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>la página de punteros tiene %n entradas</source>
        <translation>
            <numerusform>la página de punteros tiene %n entradas</numerusform>
            <numerusform>la página de punteros tiene %n entradas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>registro de más de %n bytes</source>
        <translation>
            <numerusform>registro de más de %n bytes</numerusform>
            <numerusform>registro de más de %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>la última transacción (%1) está más allá del inventario de transacciones (%n páginas)</source>
        <translation>
            <numerusform>la última transacción (%1) está más allá del inventario de transacciones (%n páginas)</numerusform>
            <numerusform>la última transacción (%1) está más allá del inventario de transacciones (%n páginas)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>un valor de tipo %1 mide %n bytes y no %2</source>
        <translation>
            <numerusform>un valor de tipo %1 mide %n bytes y no %2</numerusform>
            <numerusform>un valor de tipo %1 mide %n bytes y no %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>un VARCHAR de %n bytes</source>
        <translation>
            <numerusform>un VARCHAR de %n bytes</numerusform>
            <numerusform>un VARCHAR de %n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>un VARCHAR(%1) dice tener %n bytes</source>
        <translation>
            <numerusform>un VARCHAR(%1) dice tener %n bytes</numerusform>
            <numerusform>un VARCHAR(%1) dice tener %n bytes</numerusform>
        </translation>
    </message>
</context>
</TS>
