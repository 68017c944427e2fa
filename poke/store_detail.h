// Between the store and the POK reader only: a file's records go in without
// renumbering or list updates one by one (which would cost the square of the
// file's length); the reader numbers and shows the whole store once.
#pragma once
#include "poke/poke.h"

Trainer *PushTrainerQuietly(const char *name);
Poke *PushPokeQuietly(Trainer *t, int bank, int address, int value, int original);
// Positions 1.. in list order for every trainer and poke; the trainer list
// rebuilt from the store.
void RenumberAndShowTrainers();
