// vq: runs the job in the working directory on the text console.
//
// --help and --version are answered first, with nothing else done.
//
// Exit codes: 0 at the normal end and after the break key is confirmed, 2
// after Abort in the error dialogue, 1 when there is no usable terminal or
// another run is using the working directory (or --help or --version could
// not write their text).  With 0 and 2, every open table is closed first, so
// that its header agrees with its records; with 1, nothing in the directory
// is touched.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "common/line_output.h"
#include "common/program_options.h"
#include "common/session.h"
#include "console/terminal.h"
#include "pipeline/stages.h"
#include "worktables/directory_lock.h"
#include "worktables/workspace.h"

namespace {

std::string program_name(const char* argv0) {
  std::string name = argv0 != nullptr ? argv0 : "vq";
  std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The answer to --help or --version.  A text that never reached its file (a
// full disk, a closed descriptor) must not pass for an answer, and stdio only
// tells when it is flushed and closed.
int print_answer(const std::string& program, const std::string& text) {
  int error = 0;
  auto note = [&error](bool done) {
    if (!done && error == 0) error = errno != 0 ? errno : EIO;
  };
  errno = 0;
  note(std::fputs(text.c_str(), stdout) != EOF);
  note(std::fflush(stdout) == 0);
  note(std::fclose(stdout) == 0);
  if (error == 0) return 0;
  std::fprintf(stderr, "%s: write error: %s\n", program.c_str(), std::strerror(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the limit on a file's size (ulimit -f) must come back as
  // a failed write, reported and answered like a full disk, instead of
  // killing the process with its tables half written.
  std::signal(SIGXFSZ, SIG_IGN);
#ifdef VQ_ONE_WRITE_AT_A_TIME
  // The reference build the disk tests hold the real one to.
  vq::worktables::Table::write_at_once(true);
#endif
  std::string program = program_name(argv[0]);
  std::span<const char* const> arguments;
  if (argc > 1) arguments = {argv + 1, static_cast<std::size_t>(argc - 1)};
  switch (vq::program_option(arguments)) {
    case vq::ProgramOption::help: return print_answer(program, vq::usage_text(program));
    case vq::ProgramOption::version: return print_answer(program, vq::version_text(program));
    case vq::ProgramOption::none: break;
  }
  if (auto problem = vq::console::terminal_problem(program)) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  // Held until the tables are closed and the console is gone.
  vq::worktables::DirectoryLock directory(".");
  if (directory.outcome() == vq::worktables::DirectoryLock::Outcome::in_use) {
    std::fprintf(stderr, "%s: another run is using this directory\n", program.c_str());
    return 1;
  }
  auto console = vq::console::make_terminal_console(program);
  vq::Session session{*console, *console};
  vq::worktables::Workspace ws(*console);
  vq::LineOutput output(*console, [&console](std::string_view text) { console->write_line(text); });
  vq::pipeline::Job job{session, *console, ws, output};

  return vq::pipeline::run_to_end(job);
}
