// The loader helper as a C++ driver includes it, strictly compiled.
#include "driver_support/include/ZolVrtHWLoader.hpp"

bool ZolVrtHWLoaderCheck(const char* path, std::string& error) {
  zolvrthw::Library library;
  zolvrthw::FlatBlock header(ZOLVRTHW_HEADER_SIZE);
  header.SetWord(ZOLVRTHW_HEADER_USER, 1);
  return library.Load(path, error) && library.GrabFrame != nullptr && header.Word(ZOLVRTHW_HEADER_USER) == 1;
}
