# The archive password is a build setting. Without one, a development key is generated into the build
# tree (never the source tree) so that test archives made at test time match the engine.
set(KESTRIN_ARCHIVE_KEY "" CACHE STRING "Password of the .qvdat archives: 25 letters and digits")

set(_kst_dev_key_file "${CMAKE_BINARY_DIR}/generated/dev_archive_key.txt")
if(KESTRIN_ARCHIVE_KEY STREQUAL "")
    if(EXISTS "${_kst_dev_key_file}")
        file(READ "${_kst_dev_key_file}" _kst_key)
        string(STRIP "${_kst_key}" _kst_key)
    else()
        string(RANDOM LENGTH 25 ALPHABET "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789" _kst_key)
        file(WRITE "${_kst_dev_key_file}" "${_kst_key}\n")
        message(STATUS "KESTRIN_ARCHIVE_KEY not set: generated a development key in ${_kst_dev_key_file}")
    endif()
else()
    set(_kst_key "${KESTRIN_ARCHIVE_KEY}")
endif()

if(NOT _kst_key MATCHES "^[A-Za-z0-9]+$")
    message(FATAL_ERROR "KESTRIN_ARCHIVE_KEY must consist of letters and digits only")
endif()
string(LENGTH "${_kst_key}" _kst_key_length)
if(NOT _kst_key_length EQUAL 25)
    message(FATAL_ERROR "KESTRIN_ARCHIVE_KEY must be 25 characters long, not ${_kst_key_length}")
endif()

# Tests read the key from this file to pack their archives with 7zz.
set(KESTRIN_ARCHIVE_KEY_FILE "${CMAKE_BINARY_DIR}/generated/archive_key.txt")
file(WRITE "${KESTRIN_ARCHIVE_KEY_FILE}" "${_kst_key}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/ArchiveKey.h.in" "${CMAKE_BINARY_DIR}/generated/kestrin/ArchiveKey.h" @ONLY)
unset(_kst_key)
