# The library's dynamic symbol table must hold exactly the functions that the public header declares.
#   cmake -DNM=nm -DLIBRARY=libEngine.so -DHEADER=EngineExports.h -P CheckExports.cmake

# The names that `pick` takes out of every match of `pattern` in the text, sorted.
function(names_in text pattern pick result)
    string(REGEX MATCHALL "${pattern}" matches "${text}")
    set(names)
    foreach(match ${matches})
        string(REGEX REPLACE "${pick}" "\\1" name "${match}")
        list(APPEND names ${name})
    endforeach()
    list(SORT names)
    set(${result} ${names} PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
names_in("${table}" "[^\n]+" "^.* ([^ ]+)$" exported)

file(READ ${HEADER} header)
# Declarations start a line; the macro's own definition does not.
names_in("${header}" "\nKST_EXPORT[^;(]*[ *][A-Za-z_0-9]+\\(" ".*[ *]([A-Za-z_0-9]+)\\($" declared)

set(extra ${exported})
list(REMOVE_ITEM extra ${declared})
set(missing ${declared})
list(REMOVE_ITEM missing ${exported})
list(LENGTH declared declaredCount)
message(STATUS "the header declares ${declaredCount} functions")
if(extra OR missing)
    message(FATAL_ERROR "exported but not declared: ${extra}\ndeclared but not exported: ${missing}")
endif()
message(STATUS "the dynamic symbol table holds exactly the declared functions")
