// A stand-in job for the console's end-to-end tests: it runs the terminal
// console through a list of steps given on its command line and records what
// came back in a file, one line a step.
//
//   console_probe RECORD STEP...
//
//   clear | line:TEXT | at:ROW,COLUMN:TEXT | clear_row:ROW,COLUMN
//   wait               wait for a key; records "waited"
//   accept:PROMPT      records "answer:" and the answer in hex
//   spin               polls the break key until a file "go" appears; records "spun"
//   error:KIND|CODE|FATAL|TEXT   raises the error (KIND io or run_time, FATAL
//                      0 or 1) inside the calls quorlan > cosine; records
//                      "ignored" when the job may go on
//
// Exit code: 0, or the JobEnd's code; 1 when the terminal is unfit.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "common/call_stack.h"
#include "common/run_error.h"
#include "console/terminal.h"

namespace {

using vq::console::Console;

std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::string_view after(std::string_view step, char separator) {
  std::size_t at = step.find(separator);
  return at == std::string_view::npos ? std::string_view{} : step.substr(at + 1);
}

void spin(Console& console) {
  // The job calls poll() before every statement; a statement here is a
  // tenth of a microsecond or so.
  for (long polls = 0;; ++polls) {
    console.poll();
    if (polls % 1000 == 0) {
      if (std::filesystem::exists("go")) return;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
}

void raise_error(Console& console, std::string_view fields) {
  vq::RunError error;
  std::string_view kind = fields.substr(0, fields.find('|'));
  fields = after(fields, '|');
  error.kind = kind == "io" ? vq::ErrorKind::io : vq::ErrorKind::run_time;
  error.code = std::stoi(std::string(fields.substr(0, fields.find('|'))));
  fields = after(fields, '|');
  error.fatal = fields.substr(0, fields.find('|')) == "1";
  error.text = std::string(after(fields, '|'));
  vq::CallFrame job("quorlan");
  vq::CallFrame stage("cosine");
  vq::raise(console, error);
}

void run(Console& console, std::string_view step, std::ofstream& record) {
  std::string_view argument = after(step, ':');
  if (step == "clear") {
    console.clear_screen();
  } else if (step.starts_with("line:")) {
    console.write_line(argument);
  } else if (step.starts_with("at:") || step.starts_with("clear_row:")) {
    int row = std::stoi(std::string(argument));
    int column = std::stoi(std::string(after(argument, ',')));
    if (step.starts_with("at:")) {
      console.write_at(row, column, after(argument, ':'));
    } else {
      console.clear_row_from(row, column);
    }
  } else if (step == "wait") {
    console.wait_key();
    record << "waited" << std::endl;
  } else if (step.starts_with("accept:")) {
    std::string answer = console.accept(argument);
    record << "answer:" << hex(answer) << std::endl;
  } else if (step == "spin") {
    spin(console);
    record << "spun" << std::endl;
  } else if (step.starts_with("error:")) {
    raise_error(console, argument);
    record << "ignored" << std::endl;
  } else {
    record << "unknown step: " << step << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: console_probe RECORD STEP...\n");
    return 64;
  }
  if (auto problem = vq::console::terminal_problem("console_probe")) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return 1;
  }
  std::ofstream record(argv[1]);
  int exit_code = 0;
  {
    auto console = vq::console::make_terminal_console("console_probe");
    try {
      for (int i = 2; i < argc; ++i) run(*console, argv[i], record);
    } catch (const vq::JobEnd& end) {
      exit_code = end.exit_code;
    }
  }
  record << "exit:" << exit_code << std::endl;
  return exit_code;
}
