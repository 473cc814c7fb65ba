#pragma once

// One COM object type for every WebView2 handler: a completion handler or
// an event handler that runs a C++ callable. It answers QueryInterface for
// IUnknown and its interface, counts references thread-safely, and lets no
// exception reach the runtime that called it: an exception becomes E_FAIL
// (any std::exception) or E_UNEXPECTED (anything else).
//
//   auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
//       [&](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT { ... });
//
// The callable may return HRESULT or nothing (S_OK). make_handler returns
// the object with one reference, owned by the ComRef.

#include <atomic>
#include <exception>
#include <type_traits>
#include <utility>

#include "window/win32/webview2/com_ref.h"
#include "window/win32/webview2/webview2_api.h"

namespace quelmira::window::win32::webview2 {

template <class Interface, class Function, class Signature = decltype(&Interface::Invoke)>
class Handler;

template <class Interface, class Function, class... Args>
class Handler<Interface, Function, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
public:
    explicit Handler(Function function) : m_function(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, InterfaceId<Interface>::value)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Function&, Args...>>) {
                m_function(args...);
                return S_OK;
            } else {
                return m_function(args...);
            }
        } catch (const std::exception&) {
            return E_FAIL;
        } catch (...) {
            return E_UNEXPECTED;
        }
    }

private:
    ~Handler() = default;

    Function m_function;
    std::atomic<ULONG> m_references{1};
};

template <class Interface, class Function>
ComRef<Interface> make_handler(Function function) {
    return ComRef<Interface>::adopt(new Handler<Interface, std::decay_t<Function>>(std::move(function)));
}

}  // namespace quelmira::window::win32::webview2
