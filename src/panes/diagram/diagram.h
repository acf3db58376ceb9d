// The entity diagram's services to the rest of the program: the seams it fills at start-up.
// The schema tab's DIAGRAM view calls the operations of the headers beside this one.
#pragma once

namespace vornel {

// Fills the workspace's diagram lines and the schema tab's diagram seams with the diagram's
// operations. Called once at start-up.
void use_diagram();

}  // namespace vornel
