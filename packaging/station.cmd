@echo off
rem A production station: board after board on one COM port, one CSV row per board in the log.
if "%~2"=="" goto usage
set "log=%~3"
if "%log%"=="" set "log=%~dp0boards.csv"
"%~dp0armloader-cli.exe" --port %1 --repeat --log "%log%" "%~2"
exit /b %errorlevel%

:usage
rem The Russian text is stored in code page 866: shown only where the console uses that page
rem (a Russian Windows), English elsewhere. chcp prints "...: 866" or "...: 850." by language.
set "codepage="
for /f "tokens=2 delims=:." %%c in ('chcp') do set "codepage=%%c"
if "%codepage: =%"=="866" goto usage_ru
echo Usage: station.cmd PORT FILE.rom [LOG.csv]
echo Loads board after board through the COM port PORT (COM3 or 3) and appends a row for each
echo board to LOG.csv (by default boards.csv beside the program). Ctrl+C while waiting for a
echo board ends the station. Several stations: one station.cmd window per port, one shared log.
echo Example: station.cmd COM3 firmware.rom
exit /b 2

:usage_ru
echo Использование: station.cmd ПОРТ ФАЙЛ.rom [ЖУРНАЛ.csv]
echo Загружает плату за платой через COM-порт ПОРТ (COM3 или 3) и дописывает строку о каждой плате
echo в ЖУРНАЛ.csv (по умолчанию boards.csv рядом с программой). Ctrl+C в ожидании платы
echo завершает работу. Несколько станций: по окну station.cmd на каждый порт, журнал общий.
echo Например: station.cmd COM3 прошивка.rom
exit /b 2
