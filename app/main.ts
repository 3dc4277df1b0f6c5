// Wires the subsystems of the application page together.
import "./style.css";
import { registerShell, runStart } from "./shell";

registerShell();
runStart();
