# The form program's crunched screens. Each is made at build time by the screen cruncher from its
# readable source in this folder; editing a source makes its block again. The cruncher fails the build
# when a source cannot be brought to its block's length.
set(APPFORM_SCREEN_DIR ${CMAKE_CURRENT_SOURCE_DIR}/screens)
set(APPFORM_SCREEN_OUT ${CMAKE_CURRENT_BINARY_DIR}/screens)
set(APPFORM_SCREEN_SOURCES "")

# name: the array's name; source: file in this folder; columns: cells in every row; length: bytes.
function(appform_crunched_screen name source columns length)
  set(output ${APPFORM_SCREEN_OUT}/${name}.cpp)
  set(qualified appform::${name})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${APPFORM_SCREEN_OUT}
    COMMAND crunch --name ${qualified} --columns ${columns} --rows 50 --length ${length}
            --include screens/screens.h --output ${output} ${APPFORM_SCREEN_DIR}/${source}
    DEPENDS crunch ${APPFORM_SCREEN_DIR}/${source}
    COMMENT "Crunching the screen ${source}"
    VERBATIM)
  set(APPFORM_SCREEN_SOURCES ${APPFORM_SCREEN_SOURCES} ${output} PARENT_SCOPE)
endfunction()

appform_crunched_screen(menuScreen menu.screen 78 2044)
appform_crunched_screen(bbsFormScreen bbs_form.screen 80 1657)
appform_crunched_screen(coderFormScreen coder_form.screen 80 1545)
appform_crunched_screen(musicianFormScreen musician_form.screen 80 1635)
