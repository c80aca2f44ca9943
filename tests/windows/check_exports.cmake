# cmake -DOBJDUMP=... -DMODULE=Virel.aex -P check_exports.cmake
# Fails unless the module's export table names exactly EffectMain and
# PluginDataEntryFunction2.
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z0-9_@]+" entries "${table}")
list(TRANSFORM entries REPLACE "^\\[ *[0-9]+\\] " "")
list(SORT entries)
if(NOT entries STREQUAL "EffectMain;PluginDataEntryFunction2")
  message(FATAL_ERROR "${MODULE} exports [${entries}] instead of EffectMain and PluginDataEntryFunction2")
endif()
message(STATUS "${MODULE} exports exactly: ${entries}")
