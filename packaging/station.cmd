@echo off
rem A production station: board after board on each of its COM ports at once, one CSV row per
rem board in the log. The ports come as one argument, "COM3 COM4 COM5", each passed as --port.
setlocal
if "%~1"=="" goto usage
if "%~2"=="" goto usage
set "log=%~3"
if "%log%"=="" set "log=%~dp0boards.csv"
set "ports="
for %%p in (%~1) do call :add_port %%p
"%~dp0armloader-cli.exe"%ports% --repeat --log "%log%" "%~2"
exit /b %errorlevel%

:add_port
set "ports=%ports% --port %1"
goto :eof

:usage
rem The Russian text is stored in code page 866: shown only where the console uses that page
rem (a Russian Windows), English elsewhere. chcp prints "...: 866" or "...: 850." by language.
set "codepage="
for /f "tokens=2 delims=:." %%c in ('chcp') do set "codepage=%%c"
if "%codepage: =%"=="866" goto usage_ru
echo Usage: station.cmd PORTS FILE.rom [LOG.csv]
echo Loads board after board through each COM port of PORTS at once (COM3 or 3;
echo several ports in quotes, separated by spaces) and appends a row for each board
echo to LOG.csv (by default boards.csv beside the program). Ctrl+C ends the station
echo once the boards being written are finished; a second Ctrl+C abandons them.
echo Examples: station.cmd COM3 firmware.rom
echo           station.cmd "COM3 COM4 COM5 COM6" firmware.rom boards.csv
exit /b 2

:usage_ru
echo Использование: station.cmd ПОРТЫ ФАЙЛ.rom [ЖУРНАЛ.csv]
echo Загружает плату за платой сразу через каждый COM-порт из ПОРТЫ (COM3 или 3;
echo несколько портов в кавычках через пробел) и дописывает строку о каждой плате
echo в ЖУРНАЛ.csv (по умолчанию boards.csv рядом с программой). Ctrl+C завершает
echo работу, когда записываемые платы окончены; второе Ctrl+C прерывает их запись.
echo Примеры: station.cmd COM3 прошивка.rom
echo          station.cmd "COM3 COM4 COM5 COM6" прошивка.rom boards.csv
exit /b 2
