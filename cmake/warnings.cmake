# The warnings every build of the project asks for, the page's too. As errors only on request
# (tools/test and tools/check ask): a newer compiler than the ones tried here may warn where they
# did not, and that must not stop a user's build.
option(KALDRIX_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(KALDRIX_WERROR)
  add_compile_options(-Werror)
endif()
