# Copies the stream beside the program when it exists (run at build time, so a
# stream composed after configuring is still picked up).
if(EXISTS "${SOURCE}")
  file(COPY_FILE "${SOURCE}" "${DESTINATION}" ONLY_IF_DIFFERENT)
else()
  message(WARNING "${SOURCE} does not exist yet; the show will play without its second stream")
endif()
