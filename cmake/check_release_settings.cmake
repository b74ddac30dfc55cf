cmake_minimum_required(VERSION 3.25)
# Refuses a release whose About settings are still the placeholders the
# project ships with, naming each one. Run by the package's install step, and
# with -P by the tests. Variables: OMBRIX_AUTHOR, OMBRIX_WEB_ADDRESS,
# OMBRIX_MAIL_ADDRESS, OMBRIX_CONTRIBUTORS (IDs separated by ";" or ","),
# OMBRIX_ALLOW_PLACEHOLDERS (ON lets them through, as the tests' builds do).
set(placeholders "")
if(OMBRIX_AUTHOR STREQUAL "Author Name")
  list(APPEND placeholders "OMBRIX_AUTHOR (\"${OMBRIX_AUTHOR}\")")
endif()
if(OMBRIX_WEB_ADDRESS STREQUAL "https://example.org")
  list(APPEND placeholders "OMBRIX_WEB_ADDRESS (\"${OMBRIX_WEB_ADDRESS}\")")
endif()
if(OMBRIX_MAIL_ADDRESS STREQUAL "ombrix@example.org")
  list(APPEND placeholders "OMBRIX_MAIL_ADDRESS (\"${OMBRIX_MAIL_ADDRESS}\")")
endif()
string(REPLACE "," ";" ids "${OMBRIX_CONTRIBUTORS}")
foreach(id IN LISTS ids)
  if(id MATCHES "^user[1-5]$")
    string(REPLACE ";" "," shown "${OMBRIX_CONTRIBUTORS}")
    list(APPEND placeholders "OMBRIX_CONTRIBUTORS (\"${shown}\")")
    break()
  endif()
endforeach()
if(placeholders AND NOT OMBRIX_ALLOW_PLACEHOLDERS)
  list(JOIN placeholders "\n  " named)
  message(FATAL_ERROR "These release settings are still placeholders:\n  ${named}\n"
                      "Set them with -D when configuring (see the README's Release section), "
                      "or pass -DOMBRIX_ALLOW_PLACEHOLDERS=ON for a package that is not a release.")
endif()
