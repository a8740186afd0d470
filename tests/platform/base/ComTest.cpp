// The IUnknown template: the interfaces each id answers, the shared count,
// the refusals and the deletion by the last Release.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/Com.h"

using namespace platform;

namespace {

// IID_ISecond differs from IID_IFirst only in its last byte, and IID_INone only in its first
// field, so the id comparison must look at every part.
constexpr GUID IID_IFirst = {0x1, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr GUID IID_ISecond = {0x1, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 9}};
constexpr GUID IID_INone = {0x9, 0x2, 0x3, {1, 2, 3, 4, 5, 6, 7, 8}};

// The protected destructor makes a delete through an interface pointer fail to compile; these
// tests free objects through Release.
class IFirst : public IUnknown {
 public:
  virtual int First() = 0;

 protected:
  ~IFirst() = default;
};

class ISecond : public IUnknown {
 public:
  virtual int Second() = 0;

 protected:
  ~ISecond() = default;
};

// Two interfaces on one count; counts its deletions.
class Both final : public ComObject<Both, IFirst, ISecond> {
 public:
  explicit Both(int* deleted) : deleted_(deleted) {}
  int First() override { return 1; }
  int Second() override { return 2; }

 private:
  // friend lets the ComObject base reach the private destructor and InterfaceFor.
  friend ComObject;
  ~Both() { ++*deleted_; }
  void* InterfaceFor(REFIID iid) {
    // IUnknown answers with the IFirst pointer, so it and IFirst give the same address.
    if (iid == IID_IUnknown || iid == IID_IFirst) return static_cast<IFirst*>(this);
    if (iid == IID_ISecond) return static_cast<ISecond*>(this);
    return nullptr;
  }
  int* deleted_;
};

// The answers a class may choose for itself.
class Custom final : public ComObject<Custom, IFirst> {
 public:
  // These replace the base's answers. A null result pointer gets E_INVALIDARG instead of the
  // E_POINTER that Both shows. A refused id leaves the caller's pointer as it was instead of
  // nulling it.
  static constexpr HRESULT NULL_OBJECT_ANSWER = E_INVALIDARG;
  static constexpr bool REFUSAL_KEEPS_OBJECT = true;
  int First() override { return 1; }

 private:
  friend ComObject;
  ~Custom() = default;
  void* InterfaceFor(REFIID iid) {
    return iid == IID_IUnknown || iid == IID_IFirst ? static_cast<IFirst*>(this) : nullptr;
  }
};

}  // namespace

TEST(ComObject, EachIdAnswersItsInterfaceOnOneCount) {
  int deleted = 0;
  auto* object = new Both(&deleted);
  // answer is preset to this non-null value so a refusal that writes nullptr can be told from one
  // that writes nothing.
  void* const canary = &deleted;
  struct Case {
    const char* name;
    const GUID& iid;
    HRESULT result;
    void* expected;  // what *object holds afterwards
  };
  const Case cases[] = {
      {"IUnknown", IID_IUnknown, S_OK, static_cast<IFirst*>(object)},
      {"IFirst", IID_IFirst, S_OK, static_cast<IFirst*>(object)},
      {"ISecond", IID_ISecond, S_OK, static_cast<ISecond*>(object)},
      {"another id", IID_INone, E_NOINTERFACE, nullptr},
  };
  // new gives one reference. Each successful query adds one, and each AddRef and Release pair nets
  // zero, so three successes end at 4.
  ULONG references = 1;
  for (const Case& c : cases) {
    void* answer = canary;
    EXPECT_EQ(object->QueryInterface(c.iid, &answer), c.result) << c.name;
    EXPECT_EQ(answer, c.expected) << c.name;
    if (c.result == S_OK) ++references;
    // Through either interface, AddRef and Release see the one count.
    EXPECT_EQ(static_cast<ISecond*>(object)->AddRef(), references + 1) << c.name;
    EXPECT_EQ(static_cast<IFirst*>(object)->Release(), references) << c.name;
  }
  // A null result pointer is refused and adds no reference.
  EXPECT_EQ(object->QueryInterface(IID_IFirst, nullptr), E_POINTER);
  EXPECT_EQ(references, 4u);
  while (references > 1) {
    EXPECT_EQ(static_cast<ISecond*>(object)->Release(), --references);
    EXPECT_EQ(deleted, 0);
  }
  // Only the release that reaches zero deletes, and it deletes once.
  EXPECT_EQ(static_cast<IFirst*>(object)->Release(), 0u);
  EXPECT_EQ(deleted, 1);
}

TEST(ComObject, AClassMayKeepTheCallersPointerAndNameItsNullAnswer) {
  auto* object = new Custom();
  int other = 0;
  void* answer = &other;
  EXPECT_EQ(object->QueryInterface(IID_ISecond, &answer), E_NOINTERFACE);
  EXPECT_EQ(answer, &other);
  EXPECT_EQ(object->QueryInterface(IID_IFirst, nullptr), E_INVALIDARG);
  // Custom starts with one reference, so this single Release deletes it.
  EXPECT_EQ(object->Release(), 0u);
}

TEST(ComObject, ReferencesTakenAndDroppedOnManyThreadsDeleteOnce) {
  int deleted = 0;
  auto* object = new Both(&deleted);
  std::vector<std::thread> threads;
  // The test's own reference keeps the count above zero throughout. A lost update across the 40000
  // pairs would show as an early deletion or as a final count other than 0.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([object] {
      for (int i = 0; i < 10000; ++i) {
        static_cast<IFirst*>(object)->AddRef();
        static_cast<ISecond*>(object)->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(static_cast<IFirst*>(object)->Release(), 0u);
  EXPECT_EQ(deleted, 1);
}
