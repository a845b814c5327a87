@echo off
rem A production station: board after board on one COM port, one CSV row per board in the log.
if "%~2"=="" goto usage
set "log=%~3"
if "%log%"=="" set "log=%~dp0boards.csv"
"%~dp0armloader-cli.exe" --port %1 --repeat --log "%log%" "%~2"
exit /b %errorlevel%

:usage
echo Использование: station.cmd ПОРТ ФАЙЛ.rom [ЖУРНАЛ.csv]
echo Загружает плату за платой через COM-порт ПОРТ (COM3 или 3) и дописывает строку о каждой плате
echo в ЖУРНАЛ.csv (по умолчанию boards.csv рядом с программой). Ctrl+C в ожидании платы
echo завершает работу. Несколько станций: по окну station.cmd на каждый порт, журнал общий.
echo Например: station.cmd COM3 прошивка.rom
exit /b 2
