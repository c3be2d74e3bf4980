// Layout of a box (rows from its top border):
//
//   +- title ------------------+
//   |                          |
//   |  message line            |
//   |  ...                     |
//   |                          |
//   |   Abort    Ignore  ...   |
//   |  footer                  |   (only when there is one)
//   +--------------------------+
//
// Lines too long for the screen are wrapped; a message too tall for the
// screen loses its last lines, never the choices.
#include "console/message_box.h"

#include <algorithm>

#include "console/choice_bar.h"
#include "console/curses_cell.h"
#include "console/dialogue_text.h"

namespace vq::console {
namespace {

// Both margins count toward the box width: lay_out adds 2 border columns plus 2 * margin to the
// widest line.
constexpr int margin = 2;      // blank columns between border and text
constexpr int choice_gap = 2;  // blank columns between two choices

int width_of(const std::string& text) { return static_cast<int>(text.size()); }

// Each choice is drawn as a space, its text and a space, followed by a gap, and the last gap is
// dropped. For example, "Abort" and "Ignore" give (5+2+2) + (6+2+2) - 2 = 17 columns, which is
// exactly what draw_choices writes. No choices give 0.
int choices_width(const std::vector<std::string>& choices) {
  int width = 0;
  for (const std::string& choice : choices) width += width_of(choice) + 2 + choice_gap;
  return choices.empty() ? 0 : width - choice_gap;
}

// Each byte goes through cell_for_byte, as stdscr output does, so a message shows its bytes the
// way the job's own text does.
void put_text(WINDOW* window, int row, int column, const std::string& text, attr_t attributes) {
  wmove(window, row, column);
  for (char c : text) waddch(window, cell_for_byte(static_cast<unsigned char>(c)) | attributes);
}

// A window that puts the screen underneath back when it goes, also when an
// exception (the end of the run) leaves the dialogue.
class BoxWindow {
 public:
  // The box is centred on the screen. curs_set(0) hides the cursor and returns its earlier
  // visibility, or ERR; the destructor restores that visibility only when it was known. touchwin
  // then makes the refresh redraw the whole standard screen over the area the box covered.
  BoxWindow(int height, int width)
      : window_(newwin(height, width, (LINES - height) / 2, (COLS - width) / 2)),
        old_cursor_(curs_set(0)) {}
  ~BoxWindow() {
    delwin(window_);
    if (old_cursor_ != ERR) curs_set(old_cursor_);
    touchwin(stdscr);
    wrefresh(stdscr);
  }
  BoxWindow(const BoxWindow&) = delete;
  BoxWindow& operator=(const BoxWindow&) = delete;
  WINDOW* get() const { return window_; }

 private:
  WINDOW* window_;
  int old_cursor_;
};

struct Layout {
  std::vector<std::string> lines;
  int height;
  int width;
};

Layout lay_out(const std::string& title, const std::vector<std::string>& message,
               const std::vector<std::string>& below) {
  int max_inner = std::max(1, COLS - 2 - 2 * margin);
  Layout layout;
  layout.lines = wrap_lines(message, static_cast<std::size_t>(max_inner));
  int fixed_rows = 2 + 1 + 1 + static_cast<int>(below.size());  // borders, blank rows
  int room = std::max(0, LINES - fixed_rows);
  if (static_cast<int>(layout.lines.size()) > room) layout.lines.resize(room);
  int inner = width_of(title) + 2;
  for (const std::string& line : layout.lines) inner = std::max(inner, width_of(line));
  for (const std::string& line : below) inner = std::max(inner, width_of(line));
  inner = std::min(inner, max_inner);
  layout.width = inner + 2 + 2 * margin;
  layout.height = static_cast<int>(layout.lines.size()) + fixed_rows;
  return layout;
}

// Erasing first lets the caller redraw everything on each key without leaving the old highlight
// behind.
void draw_frame(WINDOW* window, const std::string& title, const std::vector<std::string>& lines) {
  werase(window);
  box(window, 0, 0);
  if (!title.empty()) put_text(window, 0, 2, " " + title + " ", A_NORMAL);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    put_text(window, 2 + static_cast<int>(i), 1 + margin, lines[i], A_NORMAL);
  }
}

// The choices are centred but never start left of the text margin. The current choice, including
// its padding spaces, is shown in reverse video, and each first letter is bold and underlined.
void draw_choices(WINDOW* window, int row, const ChoiceBar& bar) {
  int column = (getmaxx(window) - choices_width(bar.choices())) / 2;
  column = std::max(column, 1 + margin);
  wmove(window, row, column);
  const auto& choices = bar.choices();
  for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
    attr_t base = i == bar.current() ? A_REVERSE : A_NORMAL;
    const std::string& choice = choices[i];
    waddch(window, ' ' | base);
    for (std::size_t k = 0; k < choice.size(); ++k) {
      attr_t attributes = k == 0 ? base | A_BOLD | A_UNDERLINE : base;
      waddch(window, static_cast<unsigned char>(choice[k]) | attributes);
    }
    waddch(window, ' ' | base);
    if (i + 1 < static_cast<int>(choices.size())) waddstr(window, std::string(choice_gap, ' ').c_str());
  }
}

}  // namespace

// The choice row goes in as spaces as wide as the choices, so lay_out makes the box wide enough
// for them. The whole box is redrawn after every key. If read throws, box_window still puts the
// screen back.
int choose(Keyboard& keyboard, const MessageBox& message, int current) {
  std::vector<std::string> below;
  std::string choice_row(static_cast<std::size_t>(choices_width(message.choices)), ' ');
  below.push_back(choice_row);
  if (!message.footer.empty()) below.push_back(message.footer);
  Layout layout = lay_out(message.title, message.lines, below);
  BoxWindow box_window(layout.height, layout.width);
  WINDOW* window = box_window.get();
  // This is the row after the message and the blank row below it (row 0 is the border and row 1 is
  // blank).
  int choices_row = 2 + static_cast<int>(layout.lines.size()) + 1;
  ChoiceBar bar(message.choices, current);
  for (;;) {
    draw_frame(window, message.title, layout.lines);
    draw_choices(window, choices_row, bar);
    if (!message.footer.empty()) put_text(window, choices_row + 1, 1 + margin, message.footer, A_NORMAL);
    wrefresh(window);
    std::optional<int> key = keyboard.read(-1);
    // A read with no limit can still return nothing, so the loop simply waits again.
    if (!key) continue;
    switch (bar.key(*key)) {
      case ChoiceBar::Outcome::chosen: return bar.current();
      case ChoiceBar::Outcome::escaped: return -1;
      case ChoiceBar::Outcome::pending: break;
    }
  }
}

void show_until_key(Keyboard& keyboard, const std::string& title,
                    const std::vector<std::string>& lines) {
  const std::string prompt = "Press any key";
  // The prompt is passed as a row below the message, so the box is sized for it and it sits where
  // choose would draw its choices.
  Layout layout = lay_out(title, lines, {prompt});
  BoxWindow box_window(layout.height, layout.width);
  WINDOW* window = box_window.get();
  draw_frame(window, title, layout.lines);
  put_text(window, 2 + static_cast<int>(layout.lines.size()) + 1, 1 + margin, prompt, A_BOLD);
  wrefresh(window);
  // Any key that read returns ends the wait.
  while (!keyboard.read(-1)) {
  }
}

}  // namespace vq::console
