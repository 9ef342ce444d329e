// What swfinfo says about a button character.
#pragma once
#include "tools/info/info_tree.h"

class VqChar;

// Adds the track-as-menu flag, the state movie frame by frame and the
// condition records with their actions; nothing for other characters.
void DescribeButton(const VqChar& character, InfoNode& entry);
