/*
 * Turns failure codes into readable text and runs the late-bound property steps: idOf looks up a
 * dispatch id, then readObject or writeText calls Invoke with it. Any Invoke failure goes through
 * describeInvoke, which reads and frees the exception's strings.
 */
#include "ui/win32/com_helpers.h"

#include <cstdio>
#include <string_view>

namespace cz::ui::win32 {

Text describe(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // FormatMessageW returns 0 when the system has no words for the code, so words stays empty and
  // only the hex code is returned.
  std::wstring words(buffer ? buffer : L"", length);
  if (buffer) LocalFree(buffer);
  while (!words.empty() && std::wstring_view(L"\r\n .").find(words.back()) != std::wstring_view::npos) words.pop_back();
  return words.empty() ? Text(code) : fromWide(words) + " (" + code + ")";
}


Text describeInvoke(HRESULT hr, EXCEPINFO& exception) {
  // A deferred fill-in must run before the description or scode is read.
  if (hr == DISP_E_EXCEPTION && exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
  Text text;
  if (hr == DISP_E_EXCEPTION) {
    if (exception.bstrDescription && *exception.bstrDescription)
      text = fromWide(exception.bstrDescription);
    else
      text = describe(exception.scode ? exception.scode : hr);
  } else {
    text = describe(hr);
  }
  // The strings of the EXCEPINFO belong to the caller and are freed on every path; SysFreeString
  // accepts null.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
  return text;
}

Step idOf(IDispatch* object, const wchar_t* name, DISPID& id) {
  auto* names = const_cast<LPOLESTR>(name);
  const HRESULT hr = object->GetIDsOfNames(IID_NULL, &names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) return {false, describe(hr)};
  return {true, {}};
}

Step readObject(IDispatch* object, DISPID id, ComRef<IDispatch>& result) {
  result.reset();
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  VARIANT value;
  VariantInit(&value);
  EXCEPINFO exception{};
  const HRESULT hr =
      object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, &exception, nullptr);
  if (FAILED(hr)) return {false, describeInvoke(hr, exception)};
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    // The variant's reference is taken over, so the variant is not cleared on this path.
    result = ComRef<IDispatch>(value.pdispVal);  // the variant's reference
  } else {
    // Any other value is cleared; the step still succeeds with result left empty.
    VariantClear(&value);
  }
  return {true, {}};
}

Step writeText(IDispatch* object, DISPID id, const std::wstring& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  DISPID named = DISPID_PROPERTYPUT;
  // A property put needs its one argument named DISPID_PROPERTYPUT.
  DISPPARAMS params{&value, &named, 1, 1};
  EXCEPINFO exception{};
  UINT badArgument = 0;
  const HRESULT hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                                    &exception, &badArgument);
  VariantClear(&value);
  if (FAILED(hr)) return {false, describeInvoke(hr, exception)};
  return {true, {}};
}

}  // namespace cz::ui::win32
