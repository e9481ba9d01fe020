# Writes the service worker from its template: the files it keeps, and a
# version that is the hash of all of them, so that any change to the site
# makes a new worker.
string(REPLACE "," ";" SITE_FILES "${SITE_FILES}")
set(hashes "")
foreach(file ${SITE_FILES})
  file(SHA256 ${SITE_DIR}/${file} hash)
  string(APPEND hashes "${hash}\n")
endforeach()
string(SHA256 SITE_VERSION "${hashes}")
string(SUBSTRING ${SITE_VERSION} 0 16 SITE_VERSION)
set(quoted "'./'")
foreach(file ${SITE_FILES})
  string(APPEND quoted ", '${file}'")
endforeach()
set(SITE_FILES ${quoted})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
