# The engine's sources, one list for the library (CMakeLists.txt here) and the
# fuzz target (fuzz/CMakeLists.txt), which compiles them itself.
set(REGEXPR_SOURCES
  Atom.cpp
  Compiler.cpp
  Dump.cpp
  Emit.cpp
  Engine.cpp
  FirstChars.cpp
  LazyDfa.cpp
  MatchTables.cpp
  Matcher.cpp
  Nfa.cpp
  OneChar.cpp
  Program.cpp
  ProgramShape.cpp
  RegExpr.cpp
  Scan.cpp
  ScanChoice.cpp
  ScanLiterals.cpp
  Search.cpp
  StartPlaces.cpp
  Steps.cpp)
