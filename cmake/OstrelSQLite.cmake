# SQLite 3, as the target SQLite3::SQLite3: CMake 4.3 names FindSQLite3's target so and warns
# where the older name SQLite::SQLite3 is used; older CMake knows only that older name.
find_package(SQLite3 REQUIRED)
if(NOT TARGET SQLite3::SQLite3)
  add_library(SQLite3::SQLite3 ALIAS SQLite::SQLite3)
endif()
