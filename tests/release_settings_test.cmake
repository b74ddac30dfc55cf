cmake_minimum_required(VERSION 3.25)
# The release's About settings: a package with any placeholder left is
# refused, naming it, unless the placeholders are allowed. Argument: CHECK,
# the script the package's install step runs.
set(real_author "Lin Mei")
set(real_web "https://ombrix.tw")
set(real_mail "mei@ombrix.tw")
set(real_ids "gjpqy,kestrune,liu,mei,yuan")
# name | author | web | mail | contributors | allowed | refused | the setting named
set(cases
  "all real|${real_author}|${real_web}|${real_mail}|${real_ids}|OFF|0|"
  "author placeholder|Author Name|${real_web}|${real_mail}|${real_ids}|OFF|1|OMBRIX_AUTHOR"
  "web placeholder|${real_author}|https://example.org|${real_mail}|${real_ids}|OFF|1|OMBRIX_WEB_ADDRESS"
  "mail placeholder|${real_author}|${real_web}|ombrix@example.org|${real_ids}|OFF|1|OMBRIX_MAIL_ADDRESS"
  "one contributor placeholder|${real_author}|${real_web}|${real_mail}|gjpqy,user2,liu,mei,yuan|OFF|1|OMBRIX_CONTRIBUTORS"
  "every placeholder|Author Name|https://example.org|ombrix@example.org|user1,user2,user3,user4,user5|OFF|1|OMBRIX_CONTRIBUTORS"
  "every placeholder allowed|Author Name|https://example.org|ombrix@example.org|user1,user2,user3,user4,user5|ON|0|")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" f "${case}")
  list(GET f 0 name)
  list(GET f 1 author)
  list(GET f 2 web)
  list(GET f 3 mail)
  list(GET f 4 ids)
  list(GET f 5 allowed)
  list(GET f 6 refused)
  list(LENGTH f n)
  set(named "")
  if(n GREATER 7)
    list(GET f 7 named)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DOMBRIX_AUTHOR=${author} -DOMBRIX_WEB_ADDRESS=${web}
                          -DOMBRIX_MAIL_ADDRESS=${mail} -DOMBRIX_CONTRIBUTORS=${ids}
                          -DOMBRIX_ALLOW_PLACEHOLDERS=${allowed} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(refused AND status EQUAL 0)
    message(FATAL_ERROR "${name}: not refused")
  elseif(NOT refused AND NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: refused\n${err}")
  endif()
  if(named AND NOT err MATCHES "${named}")
    message(FATAL_ERROR "${name}: the message does not name ${named}\n${err}")
  endif()
endforeach()
