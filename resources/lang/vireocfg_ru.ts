<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Application</name>
    <message>
        <source>Vireo Config</source>
        <translation>Конфигуратор Vireo</translation>
    </message>
    <message>
        <source>No connected devices</source>
        <translation>Устройства не найдены</translation>
    </message>
    <message>
        <source>Select device</source>
        <translation>Выберите устройство</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>Сбой подключения</translation>
    </message>
    <message>
        <source>You have no permission to open %1. Install the udev rule 70-vireo.rules (see README) and plug the reader in again.</source>
        <translation>Нет прав на открытие %1. Установите правило udev 70-vireo.rules (см. README) и подключите считыватель заново.</translation>
    </message>
    <message>
        <source>Another program is using %1 (vireoctl, or Vireo Config once more). Close it and try again.</source>
        <translation>%1 занят другой программой (vireoctl или ещё одним Vireo Config). Закройте её и попробуйте снова.</translation>
    </message>
</context>
<context>
    <name>VireoConfig</name>
    <message>
        <source>%1 is not a valid profile: %2</source>
        <translation>%1 не является правильным профилем: %2</translation>
    </message>
    <message>
        <source>125kHz</source>
        <translation>125кГц</translation>
    </message>
    <message>
        <source>13.56MHz</source>
        <translation>13.56MГц</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О приложении</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>О Qt</translation>
    </message>
    <message>
        <source>Append 'Return'</source>
        <translation>Добавить перевод строки</translation>
    </message>
    <message>
        <source>Authentication</source>
        <translation>Авторизация</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Автоматический</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>Block:</source>
        <translation>Блок:</translation>
    </message>
    <message>
        <source>Buzzer</source>
        <translation>Зуммер</translation>
    </message>
    <message>
        <source>CDC</source>
        <translation>CDC</translation>
    </message>
    <message>
        <source>Capitalize</source>
        <translation>Заглавный регистр</translation>
    </message>
    <message>
        <source>Close the application</source>
        <translation>Закрыть приложение</translation>
    </message>
    <message>
        <source>Config read</source>
        <translation>Настройки прочитаны</translation>
    </message>
    <message>
        <source>Config write error %1</source>
        <translation>Ошибка записи настроек %1</translation>
    </message>
    <message>
        <source>Configuration has been written</source>
        <translation>Настройки записаны</translation>
    </message>
    <message>
        <source>Connected to Vireo v%1</source>
        <translation>Подключено к Vireo %1</translation>
    </message>
    <message>
        <source>Connected to: Vireo version </source>
        <translation>Подключено к: Vireo версии </translation>
    </message>
    <message>
        <source>Developed by: Quillion LLC</source>
        <translation>Разработчик: ООО «Quillion»</translation>
    </message>
    <message>
        <source>Device communication error</source>
        <translation>Ошибка связи с устройством</translation>
    </message>
    <message>
        <source>Device: not connected</source>
        <translation>Устройство: не подключено</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Английский</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Формат:</translation>
    </message>
    <message>
        <source>Gain:</source>
        <translation>Чувствительность:</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>HID</source>
        <translation>HID</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Помощь</translation>
    </message>
    <message>
        <source>Include the Mifare keys in the profile?</source>
        <translation>Включить ключи Mifare в профиль?</translation>
    </message>
    <message>
        <source>Indicators:</source>
        <translation>Индикация:</translation>
    </message>
    <message>
        <source>Interface:</source>
        <translation>Интерфейс:</translation>
    </message>
    <message>
        <source>Keyboard Blocked</source>
        <translation>Клавиатура заблокирована</translation>
    </message>
    <message>
        <source>Keyboard Enabled</source>
        <translation>Клавиатура включена</translation>
    </message>
    <message>
        <source>LED</source>
        <translation>LED</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Log files (*.log)</source>
        <translation>Файлы журнала (*.log)</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Ручной</translation>
    </message>
    <message>
        <source>Mifare Classic Key</source>
        <translation>Ключ Mifare Classic</translation>
    </message>
    <message>
        <source>Mifare Plus Key</source>
        <translation>Ключ Mifare Plus</translation>
    </message>
    <message>
        <source>Mifare Ultralight / NTAG Key</source>
        <translation>Ключ NTAG / Mifare Ultralight</translation>
    </message>
    <message>
        <source>No active connection</source>
        <translation>Не подключено</translation>
    </message>
    <message>
        <source>Open Profile</source>
        <translation>Открыть профиль</translation>
    </message>
    <message>
        <source>Open Profile...</source>
        <translation>Открыть профиль...</translation>
    </message>
    <message>
        <source>Profiles (*.json)</source>
        <translation>Профили (*.json)</translation>
    </message>
    <message>
        <source>Save Log</source>
        <translation>Сохранить журнал</translation>
    </message>
    <message>
        <source>Save Log...</source>
        <translation>Сохранить журнал...</translation>
    </message>
    <message>
        <source>Save Profile</source>
        <translation>Сохранить профиль</translation>
    </message>
    <message>
        <source>Save Profile...</source>
        <translation>Сохранить профиль...</translation>
    </message>
    <message>
        <source>The device cannot take these values of the profile:
%1</source>
        <translation>Устройство не может принять эти значения профиля:
%1</translation>
    </message>
    <message>
        <source>The device does not have these settings of the profile:
%1</source>
        <translation>В устройстве нет этих настроек профиля:
%1</translation>
    </message>
    <message>
        <source>The file %1 cannot be read: %2</source>
        <translation>Не удалось прочитать файл %1: %2</translation>
    </message>
    <message>
        <source>The file %1 cannot be written: %2</source>
        <translation>Не удалось записать файл %1: %2</translation>
    </message>
    <message>
        <source>The form holds a value a profile cannot carry: %1</source>
        <translation>В форме есть значение, которое нельзя сохранить в профиле: %1</translation>
    </message>
    <message>
        <source>Vireo Config</source>
        <translation>Конфигуратор Vireo</translation>
    </message>
    <message>
        <source>Vireo Configurator v%1</source>
        <translation>Конфигуратор Vireo %1</translation>
    </message>
    <message>
        <source>Quillion RFID Configuration Utility v%1</source>
        <translation>Утилита настройки RFID-считывателей Vireo (версия %1)</translation>
    </message>
    <message>
        <source>Output Format</source>
        <translation>Форматирование вывода</translation>
    </message>
    <message>
        <source>Output:</source>
        <translation>Вывод:</translation>
    </message>
    <message>
        <source>Please restart the application to apply the selected language</source>
        <translation>Пожалуйста, перезапустите приложение, чтобы изменить язык</translation>
    </message>
    <message>
        <source>Put the device into the firmware upgrade mode</source>
        <translation>Перевести устройство в режим обновления прошивки</translation>
    </message>
    <message>
        <source>RFID Frequencies:</source>
        <translation>Частоты RFID:</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Прочитать</translation>
    </message>
    <message>
        <source>Read the configuration from the device.
All the current changes will be lost!</source>
        <translation>Прочитать конфигурацию устройства.
Все текущие изменения будут потеряны!</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Русский</translation>
    </message>
    <message>
        <source>SAK</source>
        <translation>SAK</translation>
    </message>
    <message>
        <source>Scan Interval:</source>
        <translation>Интервал сканирования:</translation>
    </message>
    <message>
        <source>Scanned: %1</source>
        <translation>Считано: %1</translation>
    </message>
    <message>
        <source>Scanning Mode:</source>
        <translation>Режим сканирования:</translation>
    </message>
    <message>
        <source>The data reported by the device is invalid</source>
        <translation>Устройство вернуло неверные данные</translation>
    </message>
    <message>
        <source>The device has been disconnected</source>
        <translation>Устройство отключилось</translation>
    </message>
    <message>
        <source>The device is not responding</source>
        <translation>Устройство не отвечает</translation>
    </message>
    <message>
        <source>The profile holds reader keys, yet other users may read %1 (mode %2).</source>
        <translation>Профиль содержит ключи считывателя, но файл %1 могут читать другие пользователи (режим %2).</translation>
    </message>
    <message>
        <source>The format line holds &quot;%1&quot;, which the device cannot store.</source>
        <translation>Форматная строка содержит «%1»: устройство не может сохранить этот символ.</translation>
    </message>
    <message>
        <source>The format line holds a control character, which the device cannot store.</source>
        <translation>Форматная строка содержит управляющий символ: устройство не может его сохранить.</translation>
    </message>
    <message>
        <source>The format line is too long. Maximum allowed length is %1 characters.</source>
        <translation>Форматная строка слишком длинная. Максимально допустимая длина - %1 символа(-ов).</translation>
    </message>
    <message>
        <source>Tools</source>
        <translation>Инструменты</translation>
    </message>
    <message>
        <source>UID</source>
        <translation>UID</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Uses:</source>
        <translation>Стороннее ПО:</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>Записать</translation>
    </message>
    <message>
        <source>Write the configuration to the device</source>
        <translation>Записать конфигурацию в устройство</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>мс</translation>
    </message>
    <message>
        <source>The key must be %1 hexadecimal digits.</source>
        <translation>Ключ должен состоять из %1 шестнадцатеричных цифр.</translation>
    </message>
    <message>
        <source>Key A</source>
        <translation>Ключ A</translation>
    </message>
    <message>
        <source>Key B</source>
        <translation>Ключ B</translation>
    </message>
    <message>
        <source>%1 hexadecimal digits</source>
        <translation>%1 шестнадцатеричных цифр</translation>
    </message>
    <message>
        <source>%1, from %2 to %3</source>
        <translation>%1, от %2 до %3</translation>
    </message>
    <message>
        <source>Receiver gain</source>
        <translation>Чувствительность приёмника</translation>
    </message>
    <message>
        <source>Milliseconds between scans</source>
        <translation>Миллисекунды между сканированиями</translation>
    </message>
    <message>
        <source>Block number</source>
        <translation>Номер блока</translation>
    </message>
    <message>
        <source>The card&apos;s data block to output</source>
        <translation>Блок данных карты для вывода</translation>
    </message>
    <message>
        <source>What the reader types for each card</source>
        <translation>Что считыватель выводит для каждой карты</translation>
    </message>
    <message>
        <source>Cards are not being captured</source>
        <translation>Карты не перехватываются</translation>
    </message>
    <message>
        <source>Last card: %1</source>
        <translation>Последняя карта: %1</translation>
    </message>
</context>
</TS>
