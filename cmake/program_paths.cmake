# Where each program of this build lands, for the scripts that run them (scripts/demo, scripts/run):
# programs.txt in the build folder, one "name=path" line per program that this build makes, so a
# program that moves to another folder is still found.
set(armloader_program_lines "")
foreach(program armloader armloader-cli bootsim)
  if(TARGET ${program})
    string(APPEND armloader_program_lines "${program}=$<TARGET_FILE:${program}>\n")
  endif()
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/programs.txt CONTENT "${armloader_program_lines}")
