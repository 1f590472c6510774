/*
 * Starts a child process with its standard input, output and error joined to three anonymous
 * pipes, and waits for, reads the exit code of, or ends that process through its handle.
 * start_child makes the pipes with child_pipe and lets the child inherit only their child ends. It
 * builds a UTF-16 command line with wide and append_argument, starts the process, then closes the
 * child ends on our side. await_child, release_child and end_child take the process handle kept in
 * StartedChild; release_child closes it, so it comes last.
 */
#include <windows.h>

#include <string>

#include "child.h"

namespace platform {
namespace {

// The first call only measures the length in wide characters and the second fills a string of that
// length; an empty input returns at once, before any conversion call.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// One argument as the C runtime's parser reads it back: quoted when it holds a blank or a quote, with
// the backslashes before a quote doubled.
void append_argument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  // A non-empty argument with no space, tab or quote goes in bare; an empty one is still quoted,
  // so that it reads back as an argument of its own.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: for a\"b the one backslash becomes 1*2+1 = 3 before
    // the quote, giving "a\\\"b".
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// A pipe whose child end alone is inheritable.
bool child_pipe(HANDLE& ours, HANDLE& childs, bool child_reads) {
  // Both ends start inheritable; the flag is then cleared on our end alone.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  // For standard input the child reads, so we keep the write end; for output and error we keep the
  // read end.
  ours = child_reads ? write_end : read_end;
  childs = child_reads ? read_end : write_end;
  SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
  return true;
}

}  // namespace

bool start_child(const std::vector<std::string>& argv, StartedChild& out, int& error) {
  // Index 0 is standard input, 1 output and 2 error, in both arrays.
  HANDLE ours[3] = {};
  HANDLE childs[3] = {};
  const auto close_all = [&] {
    for (HANDLE handle : ours) close_raw(handle);
    for (HANDLE handle : childs) close_raw(handle);
  };
  if (!child_pipe(ours[0], childs[0], true) || !child_pipe(ours[1], childs[1], false) ||
      !child_pipe(ours[2], childs[2], false)) {
    // Read before close_all, whose calls may change the last error.
    error = static_cast<int>(GetLastError());
    close_all();
    return false;
  }
  // Only the three pipe ends are inherited: sockets are inheritable by default and must stay ours.
  SIZE_T size = 0;
  // This sizing call only reports the bytes the list needs; the string holds the list until
  // DeleteProcThreadAttributeList.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::string storage(size, '\0');
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
      !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, childs, sizeof childs,
                                 nullptr, nullptr)) {
    error = static_cast<int>(GetLastError());
    close_all();
    return false;
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = childs[0];
  startup.StartupInfo.hStdOutput = childs[1];
  startup.StartupInfo.hStdError = childs[2];
  startup.lpAttributeList = attributes;
  std::wstring line;
  for (const std::string& arg : argv) append_argument(line, wide(arg));
  PROCESS_INFORMATION process{};
  // Inheritance must be on for the handle list and the standard handles to reach the child.
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                      &startup.StartupInfo, &process);
  error = started ? 0 : static_cast<int>(GetLastError());
  DeleteProcThreadAttributeList(attributes);
  // Whether or not the child started, our copies of its ends are closed; nulling them keeps
  // close_all from closing them again.
  for (HANDLE& handle : childs) {
    close_raw(handle);
    handle = nullptr;
  }
  if (!started) {
    close_all();
    return false;
  }
  // Only the process handle is kept.
  CloseHandle(process.hThread);
  out = {process.hProcess, ours[0], ours[1], ours[2]};
  return true;
}

bool program_not_found(int error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

void await_child(ChildHandle child) {
  WaitForSingleObject(static_cast<HANDLE>(child), INFINITE);
}

// Call after await_child: on a running process the code read is STILL_ACTIVE. If the query fails,
// 0 is returned.
int release_child(ChildHandle child) {
  DWORD code = 0;
  GetExitCodeProcess(static_cast<HANDLE>(child), &code);
  CloseHandle(static_cast<HANDLE>(child));
  return static_cast<int>(code);
}

// Ends the process with exit code 1 and keeps the handle, so release_child still follows.
void end_child(ChildHandle child) {
  TerminateProcess(static_cast<HANDLE>(child), 1);
}

}  // namespace platform
