<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Application</name>
    <message>
        <source>Vireo Config</source>
        <translation>Конфигуратор Vireo</translation>
    </message>
</context>
</TS>
