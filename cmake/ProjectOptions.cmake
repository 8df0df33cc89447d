# Compiler options shared by every target of the project.
add_library(vemra_options INTERFACE)

target_compile_options(vemra_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(vemra_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS
  VEMRA_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  VEMRA_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  VEMRA_VERSION_PATCH=${PROJECT_VERSION_PATCH})

if(DEFINED ENV{CI} AND "$ENV{CI}" STREQUAL "true")
  target_compile_options(vemra_options INTERFACE -Werror)
endif()

option(VEMRA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VEMRA_SANITIZE)
  target_compile_options(vemra_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(vemra_options INTERFACE -fsanitize=address,undefined)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()
