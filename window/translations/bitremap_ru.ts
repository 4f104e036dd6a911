<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- SPDX-License-Identifier: MIT -->
<TS version="2.1" language="ru_RU">
<context>
    <name>bitremap::TForm1</name>
    <message>
        <source>Row %1, source bit</source>
        <translation>Строка %1, бит источника</translation>
    </message>
    <message>
        <source>The bit position, 0 to 7, that row %1 takes from each value</source>
        <translation>Номер бита, от 0 до 7, который строка %1 берёт из каждого значения</translation>
    </message>
    <message>
        <source>Row %1, destination bit</source>
        <translation>Строка %1, бит назначения</translation>
    </message>
    <message>
        <source>The bit position, 0 to 7, that row %1 puts its source bit in</source>
        <translation>Номер бита, от 0 до 7, в который строка %1 ставит свой бит источника</translation>
    </message>
    <message>
        <source>Input values</source>
        <translation>Входные значения</translation>
    </message>
    <message>
        <source>Hexadecimal values, each after an x, for example 0x01, 0x54 0x3</source>
        <translation>Шестнадцатеричные значения, каждое после x, например 0x01, 0x54 0x3</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Результат</translation>
    </message>
    <message>
        <source>The values with their bits moved, each followed by a comma</source>
        <translation>Значения с переставленными битами, после каждого запятая</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ок</translation>
    </message>
    <message>
        <source>Converts the input values with the table into the result</source>
        <translation>Переводит входные значения по таблице в результат</translation>
    </message>
</context>
</TS>
