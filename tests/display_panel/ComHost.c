/* The plug-in's COM cases from a host written in C, as a shell would call
 * it: dlopen, the entry point, DllGetClassObject and then nothing but the
 * objects' function tables. Exit status 0 when every case held; each case
 * that did not is printed. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Signed 32 bits, so the failure codes below, which have the high bit set, compare as negative
   values and match what the library returns. */
typedef int32_t HRESULT;

/* The layout must match the library's GUID byte for byte, since the library compares the
   identifiers passed by pointer. */
typedef struct {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;

/* The value is used as it stands; each case names it by this constant. */
static const GUID CLSID_BOARD_PAGE = {0x88554F40, 0xBFB7, 0x11CF, {0x8C, 0x05, 0x00, 0x00, 0xB4, 0x6B, 0x7E, 0xC6}};
static const GUID IID_UNKNOWN = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID IID_CLASS_FACTORY = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID IID_PROP_SHEET_EXT = {0x000214E9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GUID IID_OTHER = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111u)

typedef struct Factory Factory;
typedef struct Extension Extension;
/* The page callback that AddPages hands each page to; lParam is passed back unchanged. */
typedef int (*AddPageCallback)(void* page, intptr_t lParam);

/* The slot order must match the library's factory table: the three IUnknown slots first, then
   CreateInstance and LockServer. Calls below go only through these slots. */
struct FactoryTable {
  HRESULT (*QueryInterface)(Factory* self, const GUID* iid, void** object);
  uint32_t (*AddRef)(Factory* self);
  uint32_t (*Release)(Factory* self);
  HRESULT (*CreateInstance)(Factory* self, void* outer, const GUID* iid, void** object);
  HRESULT (*LockServer)(Factory* self, int lock);
};
/* An interface pointer is an object whose first field is its table; every call is made as
   factory->table->Slot(factory, ...). */
struct Factory {
  const struct FactoryTable* table;
};

/* The same rule for the property-sheet extension: the IUnknown slots, then AddPages and
   ReplacePage, in this order. */
struct ExtensionTable {
  HRESULT (*QueryInterface)(Extension* self, const GUID* iid, void** object);
  uint32_t (*AddRef)(Extension* self);
  uint32_t (*Release)(Extension* self);
  HRESULT (*AddPages)(Extension* self, AddPageCallback addPage, intptr_t lParam);
  HRESULT (*ReplacePage)(Extension* self, uint32_t pageId, AddPageCallback replaceWith, intptr_t lParam);
};
struct Extension {
  const struct ExtensionTable* table;
};

typedef int (*DllMainFunction)(void* instance, uint32_t reason, void* reserved);
typedef HRESULT (*GetClassObjectFunction)(const GUID* clsid, const GUID* iid, void** object);
typedef HRESULT (*CanUnloadNowFunction)(void);

/* Counts failed CHECKs; the exit status is derived from it at the end. */
static int failures = 0;
/* Prints the file, line and condition text and keeps going, so one run reports every case that did
   not hold. */
#define CHECK(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

/* A non-null pointer planted in an out-parameter before a call, so a check can tell whether the
   callee cleared it to NULL or left it untouched. */
static void* const CANARY = (void*)(uintptr_t)0x5A5A5A5A;

int main(void) {
  /* mkdtemp rewrites the trailing XXXXXX in place, so this must be a writable array, not a string
     literal. */
  char directory[] = "/tmp/zolcomhost-XXXXXX";
  if (!mkdtemp(directory)) return 2;
  /* Set before dlopen, so the variable is already in place when the library's code first runs. */
  setenv("ZOL_WINDIR", directory, 1);

  /* RTLD_NOW resolves every symbol at load, so an unresolved import fails here with dlerror's text
     instead of in the middle of a case. */
  void* library = dlopen(VRTPANEL_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  DllMainFunction dllMain = (DllMainFunction)dlsym(library, "DllMain");
  GetClassObjectFunction getClassObject = (GetClassObjectFunction)dlsym(library, "DllGetClassObject");
  CanUnloadNowFunction canUnloadNow = (CanUnloadNowFunction)dlsym(library, "DllCanUnloadNow");
  CHECK(dllMain && getClassObject && canUnloadNow);
  /* Stops here because calling a missing entry point would crash the host. */
  if (!dllMain || !getClassObject || !canUnloadNow) return 1;
  /* The loader's attach call (reason 1); the matching detach (reason 0) comes after the last case. */
  CHECK(dllMain(NULL, 1, NULL) == 1);
  CHECK(canUnloadNow() == S_OK);

  /* Class objects: the one class, and only as a factory. */
  void* object = CANARY;
  CHECK(getClassObject(&IID_OTHER, &IID_CLASS_FACTORY, &object) == CLASS_E_CLASSNOTAVAILABLE);
  CHECK(object == NULL);
  object = CANARY;
  CHECK(getClassObject(&CLSID_BOARD_PAGE, &IID_PROP_SHEET_EXT, &object) == E_NOINTERFACE);
  CHECK(object == NULL);
  Factory* factory = NULL;
  /* Asking for IID_UNKNOWN also yields the factory, which starts with one reference. */
  CHECK(getClassObject(&CLSID_BOARD_PAGE, &IID_UNKNOWN, (void**)&factory) == S_OK);
  if (!factory) return 1;
  /* A live factory is enough to keep the module from unloading. */
  CHECK(canUnloadNow() == S_FALSE);

  /* The factory's own interfaces. */
  object = CANARY;
  CHECK(factory->table->QueryInterface(factory, &IID_OTHER, &object) == E_NOINTERFACE);
  CHECK(object == CANARY); /* left untouched */
  CHECK(factory->table->QueryInterface(factory, &IID_CLASS_FACTORY, NULL) == E_POINTER);
  /* A successful query adds a reference, so the Release below takes the count from 2 back to 1. */
  CHECK(factory->table->QueryInterface(factory, &IID_CLASS_FACTORY, &object) == S_OK);
  CHECK(object == factory);
  CHECK(factory->table->Release(factory) == 1);
  /* LockServer is refused, and the next check shows it changed nothing. */
  CHECK(factory->table->LockServer(factory, 1) == E_NOTIMPL);
  CHECK(canUnloadNow() == S_FALSE);

  /* Creation: no aggregation, and only the page interface. */
  int outer = 0;
  /* Any non-null outer pointer asks for aggregation and is refused, whatever interface is
     requested. */
  CHECK(factory->table->CreateInstance(factory, &outer, &IID_PROP_SHEET_EXT, &object) == CLASS_E_NOAGGREGATION);
  object = CANARY;
  CHECK(factory->table->CreateInstance(factory, NULL, &IID_UNKNOWN, &object) == E_NOINTERFACE);
  Extension* extension = NULL;
  CHECK(factory->table->CreateInstance(factory, NULL, &IID_PROP_SHEET_EXT, (void**)&extension) == S_OK);
  if (!extension) return 1;
  /* A count of 2 after one AddRef shows that creation handed the object over with exactly one
     reference. */
  CHECK(extension->table->AddRef(extension) == 2); /* it came with one reference */
  CHECK(extension->table->Release(extension) == 1);

  Extension* same = NULL;
  CHECK(extension->table->QueryInterface(extension, &IID_UNKNOWN, (void**)&same) == S_OK);
  CHECK(same == extension);
  CHECK(extension->table->Release(extension) == 1);
  object = CANARY;
  CHECK(extension->table->QueryInterface(extension, &IID_CLASS_FACTORY, &object) == E_NOINTERFACE);
  /* Unlike the factory's query, which left the canary untouched, the extension's query clears the
     out-pointer on refusal. */
  CHECK(object == NULL);
  CHECK(extension->table->QueryInterface(extension, &IID_UNKNOWN, NULL) == E_POINTER);
  CHECK(extension->table->ReplacePage(extension, 0, NULL, 0) == S_OK);

  /* The count follows the objects: the refused IUnknown creation left none. */
  CHECK(factory->table->Release(factory) == 0);
  /* The extension still holds the module. */
  CHECK(canUnloadNow() == S_FALSE);
  CHECK(extension->table->Release(extension) == 0);
  CHECK(canUnloadNow() == S_OK);

  CHECK(dllMain(NULL, 0, NULL) == 1);
  dlclose(library);
  /* 64 bytes is ample: the 22-character directory plus the 9 characters of the command is 31. */
  char command[64];
  snprintf(command, sizeof command, "rm -rf '%s'", directory);
  /* A failed removal is only reported and does not change the exit status. */
  if (system(command) != 0) fprintf(stderr, "could not remove %s\n", directory);
  if (failures == 0) printf("all COM cases held\n");
  return failures == 0 ? 0 : 1;
}
