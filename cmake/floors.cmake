# The floors of src/ and what each stands on (every floor below it that it may use). A floor's
# sources may include, and its library may link, only its own folder and these. Read by
# src/CMakeLists.txt (one library a floor) and by check_layers.cmake (the include check).
set(SPYLEROM_FLOORS platform frame fill printing report ftp gui sysinfo program mainwindow cli)
set(spylerom_below_platform)
set(spylerom_below_frame platform)
set(spylerom_below_fill frame platform)
set(spylerom_below_printing frame platform)
set(spylerom_below_report printing fill frame platform)
set(spylerom_below_ftp frame platform)
set(spylerom_below_gui frame platform)
set(spylerom_below_sysinfo printing frame platform)
set(spylerom_below_program report printing fill frame platform)
set(spylerom_below_mainwindow program report sysinfo ftp printing fill gui frame platform)
set(spylerom_below_cli program report printing fill frame platform)
