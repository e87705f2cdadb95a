#pragma once
// Where a cell's or a label's text stands across its room.
enum ZKTextAlignment : int { ZKTextAlignmentLeft = 0, ZKTextAlignmentRight = 1, ZKTextAlignmentCentre = 2 };
