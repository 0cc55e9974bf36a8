// For a program's own GTK windows (Pixtune): the font of the layer's message
// boxes and dialogs, so that its windows read like theirs.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace platform_ui {

// Gives a GTK top-level window the dialog font, which carries the programs'
// Chinese texts; every widget inside inherits it.
void UseDialogFont(GtkWidget* toplevel);

}  // namespace platform_ui
