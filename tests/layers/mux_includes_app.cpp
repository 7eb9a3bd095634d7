// Against the order: mux is below app.
#include "app/recording_session.h"
