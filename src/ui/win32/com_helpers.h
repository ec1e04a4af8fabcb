// Small helpers for talking to COM objects: a counted reference, a BSTR, the texts of a failure,
// the steps of late-bound automation (a name's dispatch id, a property read, a property written),
// and the reference count and dispatch interface of the container's own objects.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <atomic>
#include <string>
#include <utility>

#include "base/text.h"

namespace cz::ui::win32 {

// One counted reference to a COM interface.
template <typename T>
class ComRef {
public:
  ComRef() = default;
  // Takes over a reference the caller holds.
  explicit ComRef(T* p) : p_(p) {}
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ~ComRef() { reset(); }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void** put() {
    reset();
    return reinterpret_cast<void**>(&p_);
  }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

private:
  T* p_ = nullptr;
};

// A BSTR owned here.
class Bstr {
public:
  explicit Bstr(const std::wstring& text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }

private:
  BSTR b_;
};

// The system's words for a failure code, with the code: "Member not found (0x80020003)".
Text describe(HRESULT hr);

// The failure of an Invoke: an exception the object raised speaks for itself.
Text describeInvoke(HRESULT hr, EXCEPINFO& exception);

struct Step {
  bool ok = false;
  Text detail;
};

Step idOf(IDispatch* object, const wchar_t* name, DISPID& id);

// Reads a property that should hold an object; ok is false when it cannot be read, and result is
// left empty when the property holds something other than an object.
Step readObject(IDispatch* object, DISPID id, ComRef<IDispatch>& result);

Step writeText(IDispatch* object, DISPID id, const std::wstring& text);

// The reference count of one of the container's objects, which goes at its last Release.
class RefCount {
public:
  ULONG add() { return static_cast<ULONG>(++refs_); }
  template <typename Object>
  ULONG release(Object* object) {
    const long left = --refs_;
    if (left == 0) delete object;
    return static_cast<ULONG>(left);
  }

private:
  std::atomic<long> refs_{1};
};

// An IDispatch that the control calls by dispatch id only: no type information, no names.
class DispatchByIdOnly : public IDispatch {
public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) noexcept override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override {
    return E_NOTIMPL;
  }
};

}  // namespace cz::ui::win32
