// The script debugger: stepping decisions, the overlay and the interactive
// screen.
#include "script/debugger.h"

#include <algorithm>
#include <span>

#include "engine/draw.h"
#include "engine/fonts.h"
#include "engine/input.h"
#include "engine/video.h"
#include "script/printer.h"
#include "script/scriptcache.h"
#include "script/scripthooks.h"
#include "script/scriptnames.h"
#include "script/scriptstate.h"

// Decides at debug events whether script execution pauses, and draws the running scripts, their
// source and variables over the game. The masked part of the mode word picks off, overlay or
// interactive mode; other bits choose the events the step loop raises. debug_event_hook passes an
// event to debugger_step_check, which compares the top instance with the step target and opens the
// interactive screen when the step is done. A key that resumes play may set the next step through
// start_stepping. The mode word must be installed first, or the hook only switches events off.
ScriptDebuggerState scriptdebugger;

namespace {

// Points at the caller's own word, which is changed in place, so that word must outlive the
// installation.
int32_t* debugmodeword = nullptr;

// Keys of the interactive screen (scan codes).
constexpr int32_t KEY_F10 = 68;
constexpr int32_t KEY_V = 47;
constexpr int32_t KEY_S = 31;
constexpr int32_t KEY_F = 33;
constexpr int32_t KEY_U = 22;
constexpr int32_t KEY_W = 17;
constexpr int32_t KEY_N = 49;
constexpr int32_t KEY_MINUS = 12;
constexpr int32_t KEY_EQUALS = 13;
constexpr int32_t KEY_PAD_MINUS = 74;
constexpr int32_t KEY_PAD_PLUS = 78;
constexpr int32_t KEY_PAGEUP = 73;
constexpr int32_t KEY_PAGEDOWN = 81;

// Mode-word bits the stepping keys set.
constexpr int32_t STEP_INTO_BITS = 76;
constexpr int32_t STEP_OVER_BITS = 72;
constexpr int32_t STEP_OUT_BITS = 8;
constexpr int32_t RUN_TO_SCRIPT_BITS = 8;
constexpr int32_t UNTIL_COUNT_BITS = 56;

// Layout.
constexpr int32_t TEXT_BOTTOM_Y = 191;
constexpr int32_t ROW_HEIGHT = 9;
// The bars cover rows 0 to 3, so text has to start below them.
constexpr int32_t ROWS_TOP_Y = 6;
constexpr int32_t CHAR_WIDTH = 8;
// 40 characters of 8 pixels fill the 320 pixel width.
constexpr size_t SOURCE_LINE_CHARS = 40;
constexpr size_t SOURCE_LINES_MOST = 6;
constexpr int32_t LOCALS_PER_ROW = 3;
constexpr int32_t LOCALS_ROWS = 4;
constexpr int32_t LOCALS_COLUMN = 96;
// Twelve variables, as many as the four rows of three show at once.
constexpr int32_t LOCALS_SCROLL_STEP = LOCALS_PER_ROW * 4;
constexpr int32_t GLOBALS_PER_ROW = 4;
constexpr int32_t GLOBALS_ROWS = 5;
constexpr int32_t GLOBALS_COLUMN = 72;
// The view shows 20 globals, so a step of 12 leaves two rows of the old view on screen.
constexpr int32_t GLOBALS_SCROLL_STEP = 12;
// The highest first index that still fills all 20 places.
constexpr int32_t GLOBALS_SCROLL_MOST = SCRIPT_GLOBAL_COUNT - GLOBALS_PER_ROW * GLOBALS_ROWS;

constexpr int32_t UI_BACKGROUND = 0;
constexpr int32_t UI_HIGHLIGHT = 3;
constexpr int32_t UI_HIGHLIGHT2 = 4;
constexpr int32_t UI_MENU_ITEM = 13;
constexpr int32_t UI_TEXT = 15;

constexpr int32_t RUN_SCRIPT_COMMAND = 176;

int32_t uicolour(int32_t n) { return uicolors[static_cast<size_t>(n)]; }

// The step loop's events follow the mode word; they are off outside the
// interactive mode whatever the higher bits say.
void sync_hook_bits(int32_t mode) {
  // debughookbits is a separate copy, so this has to run again after each change of the mode word.
  debughookbits = (mode & DEBUG_MODE_MASK) == DEBUG_MODE_INTERACTIVE ? mode & (DEBUGHOOK_NODES | DEBUGHOOK_LOOPS) : 0;
}

// Leaves the step mode set, so a step that has reached its target still goes through its mode's
// own test.
void clear_target() {
  scriptdebugger.targetinstance = DEBUG_TARGET_UNSET;
  scriptdebugger.targetdepth = DEBUG_TARGET_UNSET;
}

void clear_stepping() {
  scriptdebugger.stepmode = STEP_NONE;
  clear_target();
}

// The node at an instance's ptr: kind, value and argument count; false when it
// does not lie inside the code.
bool current_node(int32_t slot, int32_t& kind, int32_t& value, int32_t& argc) {
  const std::span<const int32_t> code = instance_code(slot);
  const int32_t ptr = runningscripts[slot].ptr;
  // On false the outputs keep what the caller put in them. The test must come before the three
  // reads below.
  if (!script_node_fits(code, ptr)) return false;
  kind = code[static_cast<size_t>(ptr)];
  value = code[static_cast<size_t>(ptr) + 1];
  argc = code[static_cast<size_t>(ptr) + 2];
  return true;
}

// Copies the node at ptr into the instance, so the row drawn for the top script shows that node.
// If ptr lies outside the code, the old values stay.
void record_top_node() {
  if (nowscript < 0) return;
  ScriptInstance& inst = runningscripts[nowscript];
  int32_t kind = 0, value = 0, argc = 0;
  if (!current_node(nowscript, kind, value, argc)) return;
  inst.kind = kind;
  inst.value = value;
  inst.argc = argc;
}

// Step, step over and step out stop before a node whose arguments (one at
// least) have all been evaluated, but never at an if.
bool stops_before_current_node() {
  if (nowscript < 0) return false;
  const ScriptInstance& inst = runningscripts[nowscript];
  int32_t kind = 0, value = 0, argc = 0;
  if (!current_node(nowscript, kind, value, argc)) return false;
  if (kind == NODE_FLOW && value == FLOW_IF) return false;
  // A node with two arguments stops when argn is 2, not at 0 or 1. A node without arguments is
  // passed over.
  return argc >= 1 && inst.argn >= argc;
}

int32_t selected_instance() {
  if (nowscript < 0) return -1;
  const int32_t top = std::min(nowscript, MAX_RUNNING_SCRIPTS - 1);
  // A selection left over from scripts that have since ended falls back to the top instance; the
  // stored value is not changed.
  if (scriptdebugger.selected < 0 || scriptdebugger.selected > top) return top;
  return scriptdebugger.selected;
}

std::string wait_text(const ScriptInstance& inst) {
  const std::string arg = std::to_string(inst.waitarg);
  // For a waiting instance value still holds the id of the command that made it wait.
  switch (inst.value) {
    case 1: return "wait(" + arg + ")";
    case 2: return "waitforall";
    case 3: return "waitforhero(" + arg + ")";
    case 4: return "waitfornpc(" + arg + ")";
    case 9: return "waitforkey(" + arg + ")";
    case 244: return "waitscancode(" + arg + ")";
    case 42: return "waitforcamera";
    case 59: return "waitfortextbox";
    default: return "Cmd " + std::to_string(inst.value) + " caused wait";
  }
}

// A line of the screen: pieces side by side.
using TextLine = std::vector<DebugTextRow>;

void add_piece(TextLine& line, int32_t x, int32_t colour, std::string text) {
  // The y of 0 is a placeholder that place() fills in once the line's position is known.
  line.push_back(DebugTextRow{x, 0, colour, std::move(text)});
}

// name=value with the name in one colour and the value in another.
void add_variable(TextLine& line, int32_t x, const std::string& name, int32_t value) {
  const std::string label = name + "=";
  add_piece(line, x, uicolour(UI_MENU_ITEM), label);
  // The value starts right behind the label: "12=" at x 72 takes 24 pixels, so its value is drawn
  // at 96.
  add_piece(line, x + CHAR_WIDTH * static_cast<int32_t>(label.size()), uicolour(UI_TEXT), std::to_string(value));
}

// The view's lines, top to bottom.
std::vector<TextLine> view_lines() {
  std::vector<TextLine> lines;
  const int32_t selected = selected_instance();
  // Handled before the check for a selected script, because globals can be shown while no script
  // runs.
  if (scriptdebugger.view == DEBUGVIEW_GLOBALS) {
    lines.emplace_back();
    add_piece(lines.back(), 0, uicolour(UI_TEXT), "Global variables:");
    for (int32_t row = 0; row < GLOBALS_ROWS; ++row) {
      TextLine line;
      for (int32_t col = 0; col < GLOBALS_PER_ROW; ++col) {
        const int32_t n = scriptdebugger.globalsscroll + row * GLOBALS_PER_ROW + col;
        if (n < 0 || n >= SCRIPT_GLOBAL_COUNT) continue;
        add_variable(line, col * GLOBALS_COLUMN, std::to_string(n), global[n]);
      }
      lines.push_back(std::move(line));
    }
    return lines;
  }
  if (selected < 0) {
    lines.emplace_back();
    add_piece(lines.back(), 0, uicolour(UI_TEXT), "Advanced debug mode: no scripts");
    return lines;
  }
  if (scriptdebugger.view == DEBUGVIEW_LOCALS) {
    const ScriptInstance& inst = runningscripts[selected];
    lines.emplace_back();
    add_piece(lines.back(), 0, uicolour(UI_TEXT), "Return value = " + std::to_string(inst.retval));
    lines.emplace_back();
    const int32_t locals = std::max(inst.locals, 0);
    if (locals == 0) {
      add_piece(lines.back(), 0, uicolour(UI_TEXT), "Has no variables");
      return lines;
    }
    // Without a known argument count only the total can be given.
    if (inst.args == SCRIPT_ARGS_NOT_GIVEN) {
      add_piece(lines.back(), 0, uicolour(UI_TEXT), std::to_string(locals) + " local variables and arguments:");
    } else {
      // Clamping keeps both counts from going negative. 5 locals with 2 arguments read as 3 local
      // variables and 2 arguments.
      const int32_t args = std::clamp(inst.args, 0, locals);
      add_piece(lines.back(), 0, uicolour(UI_TEXT),
                std::to_string(locals - args) + " local variables and " + std::to_string(args) + " arguments:");
    }
    for (int32_t row = 0; row < LOCALS_ROWS; ++row) {
      TextLine line;
      for (int32_t col = 0; col < LOCALS_PER_ROW; ++col) {
        const int32_t n = scriptdebugger.localsscroll + row * LOCALS_PER_ROW + col;
        // Added in 64 bits, so a large heapbase cannot overflow before the range test below.
        const int64_t heapindex = int64_t{inst.heapbase} + n;
        if (n < 0 || n >= locals || heapindex < 0 || heapindex >= SCRIPT_HEAP_SIZE) continue;
        add_variable(line, col * LOCALS_COLUMN, local_var_name(n, inst.args), scriptheap[heapindex]);
      }
      // With 7 locals and no scrolling the rows hold 3, 3 and 1 variables, and the empty fourth
      // ends the list.
      if (line.empty()) break;
      lines.push_back(std::move(line));
    }
    return lines;
  }
  // The source line, cut into lines of 40 characters; the last ones are kept.
  const std::string text = script_source_text(selected);
  std::vector<std::string> pieces;
  for (size_t at = 0; at < text.size(); at += SOURCE_LINE_CHARS) pieces.push_back(text.substr(at, SOURCE_LINE_CHARS));
  // An empty source text still takes one line of the screen.
  if (pieces.empty()) pieces.emplace_back();
  // A text of 300 characters makes 8 pieces; first becomes 2, so the display starts at character
  // 80.
  const size_t first = pieces.size() > SOURCE_LINES_MOST ? pieces.size() - SOURCE_LINES_MOST : 0;
  for (size_t i = first; i < pieces.size(); ++i) {
    lines.emplace_back();
    add_piece(lines.back(), 0, uicolour(UI_TEXT), pieces[i]);
  }
  return lines;
}

TextLine instance_row(int32_t slot, bool highlighted) {
  const ScriptInstance& inst = runningscripts[slot];
  const int32_t colour = uicolour(highlighted ? UI_HIGHLIGHT : UI_MENU_ITEM);
  TextLine line;
  add_piece(line, 0, colour, std::to_string(slot));
  // 14 characters from x 16 end at 128, just short of the depth column at 136.
  add_piece(line, 16, colour, script_display_name(inst.id, 0).substr(0, 14));
  add_piece(line, 136, colour, std::to_string(inst.depth));
  // Tested before the other states, because a suspended instance has a negative state whatever it
  // was doing.
  if (inst.state < 0) {
    add_piece(line, 184, colour, "Suspended");
  } else if (inst.state == SS_WAIT) {
    add_piece(line, 184, colour, wait_text(inst));
  } else if (slot < nowscript && inst.calledby != 0) {
    // An instance below the top with calledby set is shown as the caller of the slot above it, so
    // slot 2 reads "Called #3".
    std::string called = "Called #" + std::to_string(slot + 1);
    if (inst.calledby == RUN_SCRIPT_COMMAND) called += " by ID";
    add_piece(line, 184, colour, called);
  } else {
    add_piece(line, 184, colour, std::to_string(inst.state));
    add_piece(line, 232, colour, std::to_string(inst.kind));
    add_piece(line, 280, colour, std::to_string(inst.value));
  }
  return line;
}

// Places a line at y and appends it.
void place(std::vector<DebugTextRow>& rows, TextLine line, int32_t y) {
  for (DebugTextRow& piece : line) {
    piece.y = y;
    rows.push_back(std::move(piece));
  }
}

void draw_bars(int32_t page) {
  fillbox(0, 0, 320, 4, uicolour(UI_BACKGROUND), page);
  // Multiplied in 64 bits and clamped to the screen width; a half full cache gives a bar of 160
  // pixels.
  const int64_t cached = std::clamp<int64_t>(int64_t{cachedwords} * 320 / SCRIPT_CACHE_WORDS, 0, 320);
  // Heap use is read as the heapbase of the slot above the top one. With every slot taken that is
  // index MAX_RUNNING_SCRIPTS, so the array needs an entry there.
  const int32_t heapused = nowscript >= 0 ? runningscripts[std::min(nowscript, MAX_RUNNING_SCRIPTS - 1) + 1].heapbase : 0;
  const int64_t heap = std::clamp<int64_t>(int64_t{heapused} * 320 / SCRIPT_HEAP_LAST, 0, 320);
  if (cached > 0) fillbox(0, 0, static_cast<int32_t>(cached), 2, uicolour(UI_HIGHLIGHT), page);
  if (heap > 0) fillbox(0, 2, static_cast<int32_t>(heap), 2, uicolour(UI_HIGHLIGHT2), page);
}

void draw_rows(const std::vector<DebugTextRow>& rows, int32_t page) {
  for (const DebugTextRow& row : rows) printedged(row.text, row.x, row.y, row.colour, page);
}

// Draws everything on a copy of the page and presents the copy.
void present_on_copy(int32_t mode, int32_t frame) {
  // Drawing on a copy leaves the frame free of debugger text, so the next redraw starts from a
  // clean picture. Without a temporary page nothing is shown.
  const int32_t copy = newtemppage();
  if (copy < 0) return;
  pagecopyrows(frame, copy, 0, 0, PAGE_HEIGHT - 1);
  draw_script_debugger(mode, copy);
  presentpage(copy);
  releasetemppage(copy);
}

int32_t drawing_page() { return inputhooks.drawpage ? inputhooks.drawpage() : currentpage; }
int32_t shown_page() { return inputhooks.showpage ? inputhooks.showpage() : currentpage; }

void select_instance(int32_t slot) {
  if (nowscript < 0) return;
  // Clamping makes a move past either end stay on the last slot there.
  scriptdebugger.selected = std::clamp(slot, 0, std::min(nowscript, MAX_RUNNING_SCRIPTS - 1));
  // Another script may have fewer variables, so its list starts from the beginning.
  scriptdebugger.localsscroll = 0;
}

void scroll_view(int32_t direction) {
  if (scriptdebugger.view == DEBUGVIEW_LOCALS) {
    const int32_t selected = selected_instance();
    const int32_t locals = selected >= 0 ? runningscripts[selected].locals : 0;
    // With 20 locals the first index stops at 9, and that view shows 9 to 19.
    const int32_t most = std::max(0, locals - 11);
    scriptdebugger.localsscroll = std::clamp(scriptdebugger.localsscroll + direction * LOCALS_SCROLL_STEP, 0, most);
  } else if (scriptdebugger.view == DEBUGVIEW_GLOBALS) {
    scriptdebugger.globalsscroll =
        std::clamp(scriptdebugger.globalsscroll + direction * GLOBALS_SCROLL_STEP, 0, GLOBALS_SCROLL_MOST);
  }
}

// The key that resumes play may first set a step mode.
void start_stepping(int32_t& mode, int32_t key) {
  // The keys only add bits to the mode word; debugger_step_check masks them off again when the
  // step ends.
  ScriptDebuggerState& d = scriptdebugger;
  const int32_t selected = selected_instance();
  const int32_t selecteddepth = selected >= 0 ? runningscripts[selected].depth : 0;
  switch (key) {
    case KEY_S:
      mode |= STEP_INTO_BITS;
      // No target is set, so the step can also end inside a script called from here.
      d.stepmode = STEP_INTO;
      break;
    case KEY_F: {
      mode |= STEP_OVER_BITS;
      d.stepmode = STEP_OVER;
      if (selected < 0) break;
      // Over the current node: stop once the top instance is back above it,
      // unless the node is a value that takes no step of its own.
      int32_t kind = 0, value = 0, argc = 0;
      const bool leaf = current_node(selected, kind, value, argc) &&
                        (kind == NODE_NUMBER || kind == NODE_GLOBAL || kind == NODE_LOCAL);
      d.targetinstance = nowscript;
      // With the selected instance at depth 5 the target is 4, or 5 for a leaf. The step runs on
      // while the target instance is deeper than that.
      d.targetdepth = leaf ? selecteddepth : selecteddepth - 1;
      break;
    }
    case KEY_U:
      mode |= STEP_OUT_BITS;
      d.stepmode = STEP_OUT;
      if (selected < 0) break;
      d.targetinstance = nowscript;
      // One level up for leaf nodes too, unlike step over.
      d.targetdepth = selecteddepth - 1;
      break;
    case KEY_W:
      mode |= RUN_TO_SCRIPT_BITS;
      d.stepmode = STEP_RUN_TO_SCRIPT;
      // The depth stays unset, so coming back to the instance is enough: with slot 1 selected and
      // slot 3 on top, the run lasts until slot 1 is the top or has ended.
      d.targetinstance = selected >= 0 ? selected : DEBUG_TARGET_UNSET;
      d.targetdepth = DEBUG_TARGET_UNSET;
      break;
    case KEY_N:
      mode |= UNTIL_COUNT_BITS;
      d.stepmode = STEP_UNTIL_COUNT_CHANGES;
      // Compared for inequality later, so a script starting and a script ending both stop the run.
      d.stepcount = nowscript;
      break;
    default:
      break;
  }
}

void interactive_screen(int32_t& mode) {
  for (;;) {
    // Drawn anew before each key, so a change of view, selection or scrolling shows at once.
    present_on_copy(mode, shown_page());
    const int32_t key = waitforkey(0);
    quit_if_close_requested();
    if (key == KEY_F10) {
      // Replaces the whole word, stepping bits included, so the sync after the loop turns the
      // events off.
      mode = DEBUG_MODE_OFF;
      clear_stepping();
      break;
    }
    if (key == KEY_V) {
      // Cycles through three views, which relies on their values being 0, 1 and 2.
      scriptdebugger.view = (scriptdebugger.view + 1) % 3;
    } else if (key == KEY_PAGEUP) {
      // Instance rows are stacked upwards with rising slot numbers, so Page Up goes to the next
      // higher slot.
      select_instance(selected_instance() + 1);
    } else if (key == KEY_PAGEDOWN) {
      select_instance(selected_instance() - 1);
    } else if (key == KEY_MINUS || key == KEY_PAD_MINUS) {
      scroll_view(-1);
    } else if (key == KEY_EQUALS || key == KEY_PAD_PLUS) {
      scroll_view(1);
    } else {
      // Any key not handled above resumes play, whether or not it sets a step mode.
      start_stepping(mode, key);
      break;
    }
  }
  if (nowscript >= 0) attach_script_code(nowscript, false);
  // The keys may have changed the mode word, so the events must follow it before scripts go on.
  sync_hook_bits(mode);
}

void debug_event_hook(int32_t event) {
  if (!debugmodeword) {
    // With no mode word to consult, the events are switched off altogether.
    debughookbits = 0;
    return;
  }
  debugger_step_check(*debugmodeword, event);
}

std::string message_name_hook(int32_t id) { return script_display_name(id, 0); }

}  // namespace

void install_script_debugger(int32_t* modeword) {
  debugmodeword = modeword;
  scripthooks.debug_event = debug_event_hook;
  scripthooks.script_name = message_name_hook;
  // A null mode word is accepted and counts as mode 0 here.
  sync_hook_bits(modeword ? *modeword : 0);
}

void reset_script_debugger() {
  // Drops the step, selection and scrolling but keeps the installed mode word, from which the
  // events are set again.
  scriptdebugger = ScriptDebuggerState{};
  sync_hook_bits(debugmodeword ? *debugmodeword : 0);
}

// An early return lets the scripts run on; reaching the end opens the screen. With no step mode
// set, an event in interactive mode opens it at once.
void debugger_step_check(int32_t& mode, int32_t event) {
  sync_hook_bits(mode);
  if ((mode & DEBUG_MODE_MASK) != DEBUG_MODE_INTERACTIVE) return;
  ScriptDebuggerState& d = scriptdebugger;
  if (d.stepmode != STEP_NONE) {
    // Once no script is left a target cannot be reached, so the step is dropped. Waiting for the
    // count to change is exempt, since the last script ending is itself such a change.
    if (nowscript < 0 && d.stepmode != STEP_UNTIL_COUNT_CHANGES) {
      clear_stepping();
      return;
    }
    // With target instance 2 and depth 4, an event in slot 3 or at depth 5 of slot 2 runs on. At
    // depth 4 of slot 2, or once slot 2 has ended, the target is cleared and the mode's own test
    // below decides.
    if (d.targetinstance != DEBUG_TARGET_UNSET) {
      if (nowscript > d.targetinstance) return;
      if (nowscript < d.targetinstance) {
        clear_target();
      } else if (d.targetdepth == DEBUG_TARGET_UNSET) {
        d.targetinstance = DEBUG_TARGET_UNSET;
      } else if (runningscripts[nowscript].depth > d.targetdepth) {
        return;
      } else {
        clear_target();
      }
    }
    switch (d.stepmode) {
      case STEP_RUN_TO_SCRIPT:
        break;
      case STEP_UNTIL_COUNT_CHANGES:
        if (nowscript == d.stepcount) return;
        break;
      case STEP_INTO:
      case STEP_OVER:
      case STEP_OUT:
        // Only node events are filtered; another kind of event that gets this far ends the step.
        // When this returns, the target is already cleared, so later events come straight to this
        // test.
        if (event == DEBUG_EVENT_NODE && !stops_before_current_node()) return;
        break;
      default:
        return;
    }
  }
  // The stepping bits and the step mode go before the screen opens, so the key pressed there
  // starts from a plain mode word.
  mode &= DEBUG_MODE_MASK;
  d.stepmode = STEP_NONE;
  sync_hook_bits(mode);
  script_debugger_screen(mode, 0);
}

void script_debugger_screen(int32_t& mode, int32_t overlay) {
  sync_hook_bits(mode);
  if ((mode & DEBUG_MODE_MASK) == DEBUG_MODE_OFF) return;
  // Done before drawing, because the top row reads the kind and value stored in the instance.
  record_top_node();
  // Overlay mode has no stepping, so a step left from interactive mode must not linger.
  if ((mode & DEBUG_MODE_MASK) == DEBUG_MODE_OVERLAY) clear_stepping();
  // Without the overlay flag the call stays in the key loop until play resumes; with it, one
  // picture is drawn and the call returns.
  if (!overlay) {
    interactive_screen(mode);
    return;
  }
  const int32_t frame = drawing_page();
  if ((mode & DEBUG_MODE_MASK) == DEBUG_MODE_OVERLAY) {
    draw_script_debugger(mode, frame);
    return;
  }
  // In interactive mode only the bars go onto the frame itself; the text appears on the presented
  // copy.
  draw_bars(frame);
  present_on_copy(mode, frame);
}

std::vector<DebugTextRow> debugger_text_rows(int32_t mode) {
  std::vector<DebugTextRow> rows;
  const bool interactive = (mode & DEBUG_MODE_MASK) == DEBUG_MODE_INTERACTIVE;
  int32_t y = TEXT_BOTTOM_Y;
  if (interactive) {
    std::vector<TextLine> lines = view_lines();
    // The screen is filled from the bottom up, so the lines are placed in reverse and the last one
    // lands at y 191.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      place(rows, std::move(*it), y);
      y -= ROW_HEIGHT;
    }
  }
  TextLine heading;
  add_piece(heading, 0, uicolour(UI_TEXT), "# Name           Depth State CmdKn CmdID");
  place(rows, std::move(heading), y);
  y -= ROW_HEIGHT;
  if (nowscript < 0) return rows;

  // Keep the selected instance among the rows that fit.
  const int32_t top = std::min(nowscript, MAX_RUNNING_SCRIPTS - 1);
  // Six source lines put the heading at y 137 and the first instance at 128, which leaves room for
  // 14 rows, the highest at y 11.
  const int32_t fit = y >= ROWS_TOP_Y ? (y - ROWS_TOP_Y) / ROW_HEIGHT + 1 : 0;
  const int32_t selected = selected_instance();
  // Kept between calls, so the list moves only when the selection leaves the visible rows.
  int32_t& first = scriptdebugger.firstrow;
  // Scripts may have ended since the last drawing, so the stored row is brought back into range
  // first.
  first = std::clamp(first, 0, top);
  if (interactive && fit > 0) {
    if (selected < first) first = selected;
    // With room for 14 rows and slot 20 selected, first becomes 7 and slots 7 to 20 are shown.
    if (selected >= first + fit) first = selected - fit + 1;
  }
  for (int32_t slot = first; slot <= top && y >= ROWS_TOP_Y; ++slot) {
    // The overlay highlights no row, since an instance can be selected only on the interactive
    // screen.
    place(rows, instance_row(slot, interactive && slot == selected), y);
    y -= ROW_HEIGHT;
  }
  return rows;
}

void draw_script_debugger(int32_t mode, int32_t page) {
  draw_bars(page);
  draw_rows(debugger_text_rows(mode), page);
}
