// Wires the subsystems of the application page together.
import "./style.css";
import { registerCat } from "./cat";
import { registerShell, runStart } from "./shell";

registerShell();
registerCat();
runStart();
