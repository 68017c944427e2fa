// What the trainer store needs from the user interface: the editor's two
// lists (trainer names, the selected trainer's pokes) and the question that
// asks for a poke's byte. The Motif editor defines these on XmList widgets
// and a dialog; the headless library keeps the lines and answers the
// question itself. Positions are 1-based; 0 in ListAddItem means the end.
#pragma once
#include "core/ui.h"

struct Poke;

// The two lists: trainer names, and the selected trainer's pokes.
UiObject &TrainerListWidget();
UiObject &PokeListWidget();

void ListAddItem(UiObject &list, const char *line, int position);
void ListReplaceItem(UiObject &list, int position, const char *line);
void ListDeleteItem(UiObject &list, int position);
void ListDeleteAll(UiObject &list);
int ListItemCount(UiObject &list);
// Number of selected lines; *first gets the first one's position (0 if none).
int ListSelection(UiObject &list, int *first);

// Pops up the value question for a poke whose value is 256. The callee keeps
// its own copy of the poke; its OK hands the text to ApplyEnteredPokeValue.
void AskPokeValue(const Poke &poke, const char *trainer_name);
