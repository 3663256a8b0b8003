#pragma once
// The connector card scenes of ui-shot.
void register_card_scenes();
