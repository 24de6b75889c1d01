/*
 * Keeps the model at its header defaults; start-up and feeding change nothing.
 */
#include "asm/terminal.h"

namespace pixasm {
TerminalModel::TerminalModel() = default;
void TerminalModel::terminal_init() {}
void TerminalModel::terminal_feed(uint8_t) {}
}  // namespace pixasm
