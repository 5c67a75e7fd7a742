# The fuzz targets: fuzz/<name>.cpp, the sources of the tree it runs (the
# clang build compiles only those) and the libraries of the main build that
# hold them (where the test suite replays the saved inputs). The including
# CMakeLists.txt defines varvik_fuzz_target(<name> SOURCES <files...> LIBS <libraries...>).
set(numtext_sources
    numtext/canonical.cpp numtext/floattext.cpp numtext/formatsettings.cpp numtext/inttext.cpp
    numtext/numtext.cpp numtext/scanfloat.cpp numtext/storedtext.cpp)
set(received_sources received/bitstream.cpp received/frameindex.cpp received/framestamp.cpp
                     received/receivedbytes.cpp)
set(location_sources platform/forms/filename.cpp platform/forms/program.cpp
                     platform/forms/settingslocation.cpp)
set(ini_sources ${location_sources} platform/forms/inifile.cpp platform/forms/asciitext.cpp
                platform/forms/atomicfile.cpp)
set(modbus_sources hextext/hextext.cpp modbus/crc.cpp modbus/rtudecode.cpp modbus/rtumonitor.cpp
                   modbus/rtujoined.cpp
                   received/ownecho.cpp)

varvik_fuzz_target(number_text SOURCES ${numtext_sources} LIBS numtext)
varvik_fuzz_target(stored_text SOURCES ${numtext_sources} kinicomp/ininumber.cpp LIBS kinicomp)
varvik_fuzz_target(keypad SOURCES ${numtext_sources} numerot/cdesim.cpp LIBS numerot)
varvik_fuzz_target(send SOURCES ${numtext_sources} hextext/hextext.cpp views/bytetext.cpp
                                modbus/crc.cpp terminal/sendtext.cpp LIBS terminal)
varvik_fuzz_target(ini_file SOURCES ${ini_sources} LIBS forms)
varvik_fuzz_target(command_line SOURCES ${location_sources} app/commandline.cpp LIBS app)
varvik_fuzz_target(bit_stream SOURCES received/bitstream.cpp LIBS received)
varvik_fuzz_target(frame_index SOURCES ${received_sources} LIBS received)
varvik_fuzz_target(text_lines SOURCES ${received_sources} views/textlines.cpp LIBS views)
varvik_fuzz_target(selection_text SOURCES ${received_sources} hextext/hextext.cpp
                                          views/bytetext.cpp views/selectiontext.cpp LIBS views)
varvik_fuzz_target(modbus_frame SOURCES ${modbus_sources} LIBS modbus)
varvik_fuzz_target(
  slave_answer SOURCES ${modbus_sources} device/slaveanswer.cpp device/slavetable.cpp
                       device/replyplan.cpp device/fault.cpp device/numberfield.cpp LIBS device)
varvik_fuzz_target(
  slave_files SOURCES ${ini_sources} modbus/crc.cpp device/slavetable.cpp device/slavetablecsv.cpp
                      device/answerrules.cpp device/slavesettings.cpp device/fault.cpp
                      device/numberfield.cpp LIBS device)
varvik_fuzz_target(rtu_monitor SOURCES ${modbus_sources} ${received_sources} modbus/rtufeed.cpp
                                       LIBS modbus)
varvik_fuzz_target(telnet SOURCES platform/serial/telnetcomport.cpp LIBS serial)
varvik_fuzz_target(pcapng SOURCES capture/pcapng.cpp LIBS pcapng)
