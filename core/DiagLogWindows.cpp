#if defined(_WIN32)

#include "core/DiagLogPlatform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <tlhelp32.h>
#include <dbghelp.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

namespace qo::core::diagplatform
{

namespace
{

// The debug-help library is looked up at run time: without it the plug-in still loads and
// only the stacks and dumps are missing.
struct DbgHelp
{
    using SymSetOptionsFn = DWORD(WINAPI*)(DWORD);
    using SymInitializeFn = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
    using StackWalk64Fn = BOOL(WINAPI*)(DWORD, HANDLE, HANDLE, LPSTACKFRAME64, PVOID,
                                        PREAD_PROCESS_MEMORY_ROUTINE64, PFUNCTION_TABLE_ACCESS_ROUTINE64,
                                        PGET_MODULE_BASE_ROUTINE64, PTRANSLATE_ADDRESS_ROUTINE64);
    using SymFunctionTableAccess64Fn = PVOID(WINAPI*)(HANDLE, DWORD64);
    using SymGetModuleBase64Fn = DWORD64(WINAPI*)(HANDLE, DWORD64);
    using SymFromAddrFn = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);
    using SymRefreshModuleListFn = BOOL(WINAPI*)(HANDLE);
    using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                              PMINIDUMP_EXCEPTION_INFORMATION,
                                              PMINIDUMP_USER_STREAM_INFORMATION,
                                              PMINIDUMP_CALLBACK_INFORMATION);

    SymSetOptionsFn symSetOptions = nullptr;
    SymInitializeFn symInitialize = nullptr;
    StackWalk64Fn stackWalk64 = nullptr;
    SymFunctionTableAccess64Fn symFunctionTableAccess64 = nullptr;
    SymGetModuleBase64Fn symGetModuleBase64 = nullptr;
    SymFromAddrFn symFromAddr = nullptr;
    SymRefreshModuleListFn symRefreshModuleList = nullptr; // optional
    MiniDumpWriteDumpFn miniDumpWriteDump = nullptr;

    bool canWalkStacks() const
    {
        return symSetOptions != nullptr && symInitialize != nullptr && stackWalk64 != nullptr &&
               symFunctionTableAccess64 != nullptr && symGetModuleBase64 != nullptr && symFromAddr != nullptr;
    }
};

template <typename Function> Function lookUp(HMODULE module, const char* name)
{
    // Through the generic function pointer type, which converts to any other without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

HMODULE loadDbgHelp()
{
    // From the system folder only, so a file of that name beside the host is never picked up.
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    const wchar_t name[] = L"\\dbghelp.dll";
    if (length == 0 || length + std::size(name) > MAX_PATH)
        return nullptr;
    std::wcscpy(path + length, name);
    return LoadLibraryW(path);
}

// Loaded once and kept for the life of the process.
const DbgHelp& dbgHelp()
{
    static const DbgHelp functions = []
    {
        DbgHelp f;
        if (const HMODULE module = loadDbgHelp())
        {
            f.symSetOptions = lookUp<DbgHelp::SymSetOptionsFn>(module, "SymSetOptions");
            f.symInitialize = lookUp<DbgHelp::SymInitializeFn>(module, "SymInitialize");
            f.stackWalk64 = lookUp<DbgHelp::StackWalk64Fn>(module, "StackWalk64");
            f.symFunctionTableAccess64 =
                lookUp<DbgHelp::SymFunctionTableAccess64Fn>(module, "SymFunctionTableAccess64");
            f.symGetModuleBase64 = lookUp<DbgHelp::SymGetModuleBase64Fn>(module, "SymGetModuleBase64");
            f.symFromAddr = lookUp<DbgHelp::SymFromAddrFn>(module, "SymFromAddr");
            f.symRefreshModuleList = lookUp<DbgHelp::SymRefreshModuleListFn>(module, "SymRefreshModuleList");
            f.miniDumpWriteDump = lookUp<DbgHelp::MiniDumpWriteDumpFn>(module, "MiniDumpWriteDump");
        }
        return f;
    }();
    return functions;
}

#if defined(_M_X64) || defined(__x86_64__)

constexpr DWORD symbolOptions = 22; // SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES
constexpr DWORD threadAccess = 74;  // THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION
constexpr int maxFrames = 40;

// Done once, at the first freeze; never cleaned up. Modules the host loaded since an earlier
// freeze are added, or the walk could not go through their frames.
void initialiseSymbols(const DbgHelp& dbg)
{
    static const bool initialised = [&dbg]
    {
        dbg.symSetOptions(symbolOptions);
        dbg.symInitialize(GetCurrentProcess(), nullptr, TRUE);
        return true;
    }();
    if (initialised && dbg.symRefreshModuleList != nullptr)
        dbg.symRefreshModuleList(GetCurrentProcess());
}

// The file name of the module holding the address ("?" when none does) and the address's offset
// from the module's load address, which stays the same wherever the loader put the module.
std::optional<DWORD64> findModule(DWORD64 address, char* text, size_t size)
{
    std::snprintf(text, size, "?");
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(address), &module))
        return std::nullopt;

    const auto offset = address - reinterpret_cast<DWORD64>(module);
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return offset;
    const char* slash = std::strrchr(path, '\\');
    std::snprintf(text, size, "%s", slash != nullptr ? slash + 1 : path);
    return offset;
}

// The thread runs again by now; its stack is walked from the registers captured while it stood still.
void dumpThreadStack(const DbgHelp& dbg, HANDLE thread, DWORD threadId, const CONTEXT& captured,
                     std::mutex& logLock, const LockedLineWriter& writeLocked)
{
    const std::lock_guard lock(logLock);
    char line[512];
    std::snprintf(line, sizeof(line), "--- Stack Thread %lu ---", static_cast<unsigned long>(threadId));
    writeLocked(line);

    CONTEXT context = captured;
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = context.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Offset = context.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;

    const HANDLE process = GetCurrentProcess();
    for (int i = 0; i < maxFrames; ++i)
    {
        if (!dbg.stackWalk64(IMAGE_FILE_MACHINE_AMD64, process, thread, &frame, &context, nullptr,
                             dbg.symFunctionTableAccess64, dbg.symGetModuleBase64, nullptr))
            break;
        const DWORD64 address = frame.AddrPC.Offset;
        if (address == 0)
            break;

        char module[MAX_PATH];
        const auto offset = findModule(address, module, sizeof(module));

        alignas(SYMBOL_INFO) unsigned char symbolStorage[sizeof(SYMBOL_INFO) + 256] = {};
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(symbolStorage);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = 255;
        DWORD64 displacement = 0;

        // Windows' debug help cannot read the debug information GCC writes, so frames in our
        // module come without a name, or with the name of the nearest export. The offset into
        // the module goes with those lines: with the build's binary it names the frame offline.
        if (dbg.symFromAddr(process, address, &displacement, symbol))
        {
            const int nameLength = static_cast<int>(std::min<ULONG>(symbol->NameLen, 255));
            const int written =
                std::snprintf(line, sizeof(line), "    %-24s %.*s +0x%llx", module, nameLength, symbol->Name,
                              static_cast<unsigned long long>(displacement));
            if ((symbol->Flags & SYMFLAG_EXPORT) != 0 && offset && written > 0 &&
                static_cast<size_t>(written) < sizeof(line))
                std::snprintf(line + written, sizeof(line) - static_cast<size_t>(written), " (offset 0x%llx)",
                              static_cast<unsigned long long>(*offset));
        }
        else if (offset)
        {
            std::snprintf(line, sizeof(line), "    %-24s 0x%llx (offset 0x%llx)", module,
                          static_cast<unsigned long long>(address), static_cast<unsigned long long>(*offset));
        }
        else
        {
            std::snprintf(line, sizeof(line), "    %-24s 0x%llx", module,
                          static_cast<unsigned long long>(address));
        }
        writeLocked(line);
    }
}

#endif

} // namespace

std::uint64_t tickCount() noexcept
{
    return static_cast<std::uint64_t>(GetTickCount64());
}

unsigned long currentThreadId() noexcept
{
    return static_cast<unsigned long>(GetCurrentThreadId());
}

unsigned long currentProcessId() noexcept
{
    return static_cast<unsigned long>(GetCurrentProcessId());
}

bool isProcessRunning(unsigned long processId) noexcept
{
    if (processId == 0)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

juce::File applicationDataFolder()
{
    wchar_t buffer[260];
    const DWORD length = GetEnvironmentVariableW(L"APPDATA", buffer, 260);
    if (length < 1 || length > 259)
        return {};
    const juce::String path(buffer);
    return juce::File::isAbsolutePath(path) ? juce::File(path) : juce::File{};
}

std::FILE* openStream(const juce::File& file, const char* mode)
{
    // Wide names reach user folders whose names the ANSI code page cannot spell.
    return _wfopen(file.getFullPathName().toWideCharPointer(), juce::String(mode).toWideCharPointer());
}

void dumpThreadStacks(std::mutex& logLock, const LockedLineWriter& writeLocked)
{
#if defined(_M_X64) || defined(__x86_64__)
    const auto& dbg = dbgHelp();
    if (!dbg.canWalkStacks())
        return;
    initialiseSymbols(dbg);

    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;

    const DWORD self = GetCurrentThreadId();
    const DWORD process = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);

    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    {
        const bool complete = entry.dwSize >= offsetof(THREADENTRY32, th32OwnerProcessID) + sizeof(DWORD);
        const DWORD owner = entry.th32OwnerProcessID;
        const DWORD threadId = entry.th32ThreadID;
        entry.dwSize = sizeof(entry);
        if (!complete || owner != process || threadId == self)
            continue;

        const HANDLE thread = OpenThread(threadAccess, FALSE, threadId);
        if (thread == nullptr)
            continue;

        if (SuspendThread(thread) != static_cast<DWORD>(-1))
        {
            // Nothing between suspend and resume may allocate or lock: the thread may hold the heap lock.
            CONTEXT context{};
            context.ContextFlags = CONTEXT_FULL;
            const BOOL captured = GetThreadContext(thread, &context);
            ResumeThread(thread);
            if (captured)
                dumpThreadStack(dbg, thread, threadId, context, logLock, writeLocked);
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
#else
    // The stack walk is written for x64 registers only.
    (void)logLock;
    (void)writeLocked;
#endif
}

juce::File writeMinidump(const juce::File& folder, const juce::String& pluginName, std::uint64_t tick)
{
    const auto& dbg = dbgHelp();
    if (dbg.miniDumpWriteDump == nullptr)
        return {};

    const auto file = folder.getChildFile("freeze-" + pluginName + "-" +
                                          juce::String(static_cast<juce::uint64>(GetCurrentProcessId())) +
                                          "-" + juce::String(static_cast<juce::uint64>(tick)) + ".dmp");
    const HANDLE handle = CreateFileW(file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};

    dbg.miniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), handle, MiniDumpWithThreadInfo, nullptr,
                          nullptr, nullptr);
    CloseHandle(handle);
    return file;
}

} // namespace qo::core::diagplatform

#endif
