// libcurl is loaded by the first call into it, not when the process starts:
// it and the two dozen libraries under it (TLS, Kerberos, LDAP, SSH, IDN,
// ...) would otherwise be mapped and relocated before the first screen,
// which sends no request. The transport calls the curl_* functions as
// usual; these definitions forward each to the loaded library.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

// Binds libcurl's functions at run time into one table of pointers and offers the same functions
// under their usual names. Each extern "C" definition reaches the table through curl(), whose
// first use opens the library and looks up every entry, so one missing function ends the process
// at that first call, whichever function was asked for. The variadic definitions cannot pass their
// ellipsis on, so they read the single value in its proper type and call again with it. Members
// are initialized in declaration order, so the handle has to stay above the pointers found through
// it.
struct CurlLibrary {
    // Opened before the functions below are looked up in it.
    void* handle = open();

    static void* open()
    {
        // RTLD_NOW binds the library's undefined functions here, so one that cannot be resolved
        // fails now and not in the middle of a transfer.
        void* opened = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!opened)
            fail(dlerror());
        return opened;
    }

    template <typename Function>
    Function find(const char* name) const
    {
        // The search covers this handle and its dependencies. A global search could find the
        // definition of the same name below, which would then call itself without end.
        void* symbol = dlsym(handle, name);
        if (!symbol)
            fail(dlerror());
        return reinterpret_cast<Function>(symbol);
    }

    // The transport cannot work without it, as the system's loader would not
    // have started the program without it when it was linked.
    [[noreturn]] static void fail(const char* why)
    {
        // dlerror() may return null, which %s must not be given.
        std::fprintf(stderr, "vari_zidu: libcurl cannot be loaded: %s\n", why ? why : "unknown error");
        std::abort();
    }

    // The type comes from curl's header, but nothing checks the string against it: a name that
    // belongs to another function would compile and be called with the wrong signature.
    decltype(&curl_global_init) globalInit = find<decltype(&curl_global_init)>("curl_global_init");
    decltype(&curl_slist_append) slistAppend = find<decltype(&curl_slist_append)>("curl_slist_append");
    decltype(&curl_slist_free_all) slistFreeAll = find<decltype(&curl_slist_free_all)>("curl_slist_free_all");
    decltype(&curl_share_init) shareInit = find<decltype(&curl_share_init)>("curl_share_init");
    decltype(&curl_share_setopt) shareSetopt = find<decltype(&curl_share_setopt)>("curl_share_setopt");
    decltype(&curl_share_cleanup) shareCleanup = find<decltype(&curl_share_cleanup)>("curl_share_cleanup");
    decltype(&curl_easy_init) easyInit = find<decltype(&curl_easy_init)>("curl_easy_init");
    decltype(&curl_easy_setopt) easySetopt = find<decltype(&curl_easy_setopt)>("curl_easy_setopt");
    decltype(&curl_easy_getinfo) easyGetinfo = find<decltype(&curl_easy_getinfo)>("curl_easy_getinfo");
    decltype(&curl_easy_cleanup) easyCleanup = find<decltype(&curl_easy_cleanup)>("curl_easy_cleanup");
    decltype(&curl_easy_strerror) easyStrerror = find<decltype(&curl_easy_strerror)>("curl_easy_strerror");
    decltype(&curl_easy_pause) easyPause = find<decltype(&curl_easy_pause)>("curl_easy_pause");
    decltype(&curl_multi_init) multiInit = find<decltype(&curl_multi_init)>("curl_multi_init");
    decltype(&curl_multi_setopt) multiSetopt = find<decltype(&curl_multi_setopt)>("curl_multi_setopt");
    decltype(&curl_multi_add_handle) multiAddHandle = find<decltype(&curl_multi_add_handle)>("curl_multi_add_handle");
    decltype(&curl_multi_remove_handle) multiRemoveHandle =
        find<decltype(&curl_multi_remove_handle)>("curl_multi_remove_handle");
    decltype(&curl_multi_assign) multiAssign = find<decltype(&curl_multi_assign)>("curl_multi_assign");
    decltype(&curl_multi_socket_action) multiSocketAction =
        find<decltype(&curl_multi_socket_action)>("curl_multi_socket_action");
    decltype(&curl_multi_info_read) multiInfoRead = find<decltype(&curl_multi_info_read)>("curl_multi_info_read");
    decltype(&curl_multi_strerror) multiStrerror = find<decltype(&curl_multi_strerror)>("curl_multi_strerror");
    decltype(&curl_multi_cleanup) multiCleanup = find<decltype(&curl_multi_cleanup)>("curl_multi_cleanup");
};

const CurlLibrary& curl()
{
    // Concurrent first callers wait for one initialization. The table is never deleted, so cleanup
    // calls made by static destructors at exit still find it.
    static const CurlLibrary* const library = new CurlLibrary;
    return *library;
}

// The one value after an option, read as libcurl reads it: the option's
// number says its type (long, object or function pointer, curl_off_t,
// blob).
template <typename Setopt, typename Handle, typename Option>
auto forwardOption(Setopt setopt, Handle* handle, Option option, va_list values)
{
    // Integer division drops the option's own index: CURLOPT_WRITEFUNCTION, 20011, gives 20000,
    // and CURLOPT_URL, 10002, gives 10000.
    const long kind = long(option) / 10000 * 10000;
    // va_arg needs the exact type, so callers must pass a long, not a plain int.
    if (kind == CURLOPTTYPE_LONG)
        return setopt(handle, option, va_arg(values, long));
    if (kind == CURLOPTTYPE_FUNCTIONPOINT)
        return setopt(handle, option, va_arg(values, void (*)()));
    // Apart from long because curl_off_t has 64 bits even where long has 32.
    if (kind == CURLOPTTYPE_OFF_T)
        return setopt(handle, option, va_arg(values, curl_off_t));
    // Object pointers and blobs both arrive as data pointers, so they share this path.
    return setopt(handle, option, va_arg(values, void*));
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    return curl().globalInit(flags);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    return curl().slistAppend(list, text);
}

void curl_slist_free_all(curl_slist* list)
{
    curl().slistFreeAll(list);
}

CURLSH* curl_share_init(void)
{
    return curl().shareInit();
}

CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...)
{
    va_list values;
    va_start(values, option);
    CURLSHcode code = CURLSHE_BAD_OPTION;
    // Share options are numbered from 1 without a type in the number: forwardOption would turn
    // CURLSHOPT_LOCKFUNC, 3, into kind 0 and read a long.
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
        // An enum value passed through an ellipsis arrives promoted to int.
        code = curl().shareSetopt(share, option, va_arg(values, int));
        break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
        code = curl().shareSetopt(share, option, va_arg(values, void (*)()));
        break;
    default:
        // An option not named above goes on too, so the library decides its result.
        code = curl().shareSetopt(share, option, va_arg(values, void*));
        break;
    }
    // Each branch stores its result instead of returning it, so va_end always runs.
    va_end(values);
    return code;
}

CURLSHcode curl_share_cleanup(CURLSH* share)
{
    return curl().shareCleanup(share);
}

CURL* curl_easy_init(void)
{
    return curl().easyInit();
}

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...)
{
    va_list values;
    va_start(values, option);
    const CURLcode code = forwardOption(curl().easySetopt, easy, option, values);
    va_end(values);
    return code;
}

CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...)
{
    // Every piece of information is written through a pointer.
    va_list values;
    va_start(values, info);
    // Only the address passes through; the library writes straight into the caller's variable.
    const CURLcode code = curl().easyGetinfo(easy, info, va_arg(values, void*));
    va_end(values);
    return code;
}

void curl_easy_cleanup(CURL* easy)
{
    curl().easyCleanup(easy);
}

const char* curl_easy_strerror(CURLcode code)
{
    return curl().easyStrerror(code);
}

CURLcode curl_easy_pause(CURL* easy, int bitmask)
{
    return curl().easyPause(easy, bitmask);
}

CURLM* curl_multi_init(void)
{
    return curl().multiInit();
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...)
{
    va_list values;
    va_start(values, option);
    // Multi options carry their type in the number as easy options do: CURLMOPT_SOCKETFUNCTION,
    // 20001, is read as a function pointer.
    const CURLMcode code = forwardOption(curl().multiSetopt, multi, option, values);
    va_end(values);
    return code;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy)
{
    return curl().multiAddHandle(multi, easy);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy)
{
    return curl().multiRemoveHandle(multi, easy);
}

CURLMcode curl_multi_assign(CURLM* multi, curl_socket_t socket, void* pointer)
{
    return curl().multiAssign(multi, socket, pointer);
}

CURLMcode curl_multi_socket_action(CURLM* multi, curl_socket_t socket, int mask, int* running)
{
    // libcurl runs transfer callbacks inside this call. They may call the functions here again,
    // since the table is complete by then.
    return curl().multiSocketAction(multi, socket, mask, running);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left)
{
    return curl().multiInfoRead(multi, left);
}

const char* curl_multi_strerror(CURLMcode code)
{
    return curl().multiStrerror(code);
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    // Nothing closes the library itself, so the pointers stay valid for later calls.
    return curl().multiCleanup(multi);
}

} // extern "C"
