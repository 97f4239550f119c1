# Strict warnings for the project's own targets only; the SDK keeps its own flags.
function(cobalt_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
endfunction()
