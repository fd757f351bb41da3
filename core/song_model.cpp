/*
 * Holds the bar selection, which starts with nothing selected.
 */
#include "core/song_model.h"

int16_t SelectionFirstBar = -1;
int16_t SelectionLastBar = -1;
