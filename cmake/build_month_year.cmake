# Writes OUTPUT, a header defining BUILD_MONTH_YEAR ("Dec 2026"), with the
# month and year of the build; TIMESTAMP honours SOURCE_DATE_EPOCH, so a
# rebuild of the same sources says the same. The header is left untouched
# while they stay the same, so that nothing is rebuilt for it.
#
# Usage: cmake -DOUTPUT=FILE -P build_month_year.cmake
string(TIMESTAMP month_number "%m" UTC)
string(TIMESTAMP year "%Y" UTC)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR month_index "${month_number} - 1")
list(GET month_names ${month_index} month)
set(header "#define BUILD_MONTH_YEAR \"${month} ${year}\"\n")
set(old_header "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old_header)
endif()
if(NOT old_header STREQUAL header)
  file(WRITE "${OUTPUT}" "${header}")
endif()
