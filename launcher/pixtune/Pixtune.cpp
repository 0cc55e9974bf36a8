// Pixtune, the display-settings tool: a window titled "Pixtune" with the
// adapter and the display modes; OK stores the choice for the game. It
// speaks the launcher's Chinese, its texts GBK like the launcher's.
#include <gtk/gtk.h>

#include <cstdio>
#include <vector>

#include "DisplayModes.h"
#include "dialog_font.h"

namespace {

struct Ui {
  GtkWidget* window = nullptr;
  GtkWidget* modes = nullptr;
  std::vector<pixtune::DisplayMode> list;
};

void OnOk(GtkButton*, gpointer data) {
  auto* ui = static_cast<Ui*>(data);
  int chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(ui->modes));
  if (chosen < 0 || chosen >= int(ui->list.size())) return;
  if (!pixtune::SaveMode(ui->list[size_t(chosen)])) {
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(ui->window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_NONE, "%s", pixtune::Utf8("无法写入 Config.cfg。").c_str());
    gtk_dialog_add_button(GTK_DIALOG(box), pixtune::Utf8("确定").c_str(), GTK_RESPONSE_OK);
    platform_ui::UseDialogFont(box);
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return;
  }
  gtk_widget_destroy(ui->window);
}

void OnCancel(GtkButton*, gpointer data) { gtk_widget_destroy(static_cast<Ui*>(data)->window); }

// The tool takes the keyboard when it opens, also without a window manager.
gboolean OnMapped(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_window_present_with_time(GTK_WINDOW(window), GDK_CURRENT_TIME);
  return FALSE;
}

GtkWidget* Caption(const char* text) {
  GtkWidget* label = gtk_label_new(pixtune::Utf8(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  return label;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "Pixtune: no display.\n");
    return 1;
  }
  Ui ui;
  ui.list = pixtune::ListDisplayModes();
  if (ui.list.empty()) {
    std::fprintf(stderr, "Pixtune: the display reports no modes.\n");
    return 1;
  }

  ui.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(ui.window), "Pixtune");
  platform_ui::UseDialogFont(ui.window);
  gtk_window_set_resizable(GTK_WINDOW(ui.window), FALSE);
  gtk_window_set_position(GTK_WINDOW(ui.window), GTK_WIN_POS_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(ui.window), 12);
  g_signal_connect(ui.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect_after(ui.window, "map-event", G_CALLBACK(OnMapped), nullptr);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_add(GTK_CONTAINER(ui.window), grid);

  GtkWidget* adapter = gtk_combo_box_text_new();
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(adapter), pixtune::kAdapterName);
  gtk_combo_box_set_active(GTK_COMBO_BOX(adapter), 0);
  gtk_grid_attach(GTK_GRID(grid), Caption("显卡:"), 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), adapter, 1, 0, 1, 1);

  ui.modes = gtk_combo_box_text_new();
  pixtune::DisplayMode stored = pixtune::StoredMode();
  int active = 0;
  for (size_t i = 0; i < ui.list.size(); ++i) {
    const pixtune::DisplayMode& m = ui.list[i];
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(ui.modes), pixtune::Utf8(pixtune::Describe(m)).c_str());
    if (m.width == stored.width && m.height == stored.height && m.refreshRate == stored.refreshRate) active = int(i);
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(ui.modes), active);
  gtk_grid_attach(GTK_GRID(grid), Caption("显示模式:"), 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), ui.modes, 1, 1, 1, 1);

  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(buttons), 8);
  GtkWidget* cancel = gtk_button_new_with_label(pixtune::Utf8("取消").c_str());
  GtkWidget* ok = gtk_button_new_with_label(pixtune::Utf8("确定").c_str());
  gtk_container_add(GTK_CONTAINER(buttons), cancel);
  gtk_container_add(GTK_CONTAINER(buttons), ok);
  gtk_widget_set_margin_top(buttons, 4);
  gtk_grid_attach(GTK_GRID(grid), buttons, 0, 2, 2, 1);
  g_signal_connect(ok, "clicked", G_CALLBACK(OnOk), &ui);
  g_signal_connect(cancel, "clicked", G_CALLBACK(OnCancel), &ui);
  // Enter chooses OK, Esc cancels.
  gtk_widget_set_can_default(ok, TRUE);
  gtk_window_set_default(GTK_WINDOW(ui.window), ok);
  gtk_widget_grab_focus(ok);
  GtkAccelGroup* keys = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(ui.window), keys);
  gtk_widget_add_accelerator(cancel, "clicked", keys, GDK_KEY_Escape, GdkModifierType(0), GtkAccelFlags(0));
  g_object_unref(keys);

  gtk_widget_show_all(ui.window);
  gtk_main();
  return 0;
}
